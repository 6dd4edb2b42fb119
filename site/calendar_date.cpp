/*
 * Reads the system clock once, then corrects tm's 1900-based year and zero-based month.
 */
#include "site/calendar_date.h"

#include <ctime>

namespace site {

CalendarDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace site
