#ifndef TARNWELL_SITE_TIME_TEXT_H_
#define TARNWELL_SITE_TIME_TEXT_H_

#include <string>

namespace site {

// The four regional settings that shape the log's time of day. The defaults
// are those used where the locale gives no value.
struct TimeSettings {
  bool hour_leading_zero = false;
  bool clock_24h = false;
  std::string am = "am";
  std::string pm = "pm";
  bool designator_before = false;
  std::string separator = ":";  // one character, in UTF-8
};

// "9:05:07 AM", "09:05:07", "오후 1:05:09": hours, minutes and seconds as
// `settings` ask. `hour` is 0 to 23.
std::string FormatTimeText(const TimeSettings& settings, int hour, int minute,
                           int second);

// FormatTimeText of the current local time of day.
std::string TimeTextNow(const TimeSettings& settings);

}  // namespace site

#endif  // TARNWELL_SITE_TIME_TEXT_H_
