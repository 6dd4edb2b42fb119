#include "site/dos_date.h"

namespace site {

std::optional<FileDate> PackDosDate(const std::tm& time) {
  const long year = static_cast<long>(time.tm_year) + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  const FileDate date = static_cast<FileDate>(year - 1980) << 9 |
                        static_cast<FileDate>(time.tm_mon + 1) << 5 |
                        static_cast<FileDate>(time.tm_mday);
  const FileDate clock = static_cast<FileDate>(time.tm_hour) << 11 |
                         static_cast<FileDate>(time.tm_min) << 5 |
                         static_cast<FileDate>(time.tm_sec / 2);
  return date << 16 | clock;
}

std::optional<FileDate> DosDateFromLocalTime(std::time_t seconds) {
  std::tm time{};
  if (localtime_r(&seconds, &time) == nullptr) return std::nullopt;
  return PackDosDate(time);
}

bool HasLocalDosDate(std::time_t seconds) {
  // No time zone is more than a day and a half from UTC, so a time two days
  // inside the UTC range is inside it in every zone.
  constexpr std::time_t kFirst = 315532800;   // 1980-01-01 00:00:00 UTC
  constexpr std::time_t kLast = 4354819199;   // 2107-12-31 23:59:59 UTC
  constexpr std::time_t kMargin = 2 * 86400;
  if (seconds > kFirst + kMargin && seconds < kLast - kMargin) return true;
  return DosDateFromLocalTime(seconds).has_value();
}

std::optional<FileDate> DosDateFromUtc(std::time_t seconds) {
  std::tm time{};
  if (gmtime_r(&seconds, &time) == nullptr) return std::nullopt;
  return PackDosDate(time);
}

}  // namespace site
