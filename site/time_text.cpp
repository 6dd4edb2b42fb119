#include "site/time_text.h"

#include <ctime>

namespace site {

namespace {

std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10),
          static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string FormatTimeText(const TimeSettings& settings, int hour, int minute,
                           int second) {
  int shown_hour = hour;
  if (!settings.clock_24h) {
    shown_hour = hour % 12;
    if (shown_hour == 0) shown_hour = 12;
  }
  std::string text = settings.hour_leading_zero || shown_hour >= 10
                         ? TwoDigits(shown_hour)
                         : std::to_string(shown_hour);
  text += settings.separator + TwoDigits(minute) + settings.separator +
          TwoDigits(second);
  if (settings.clock_24h) return text;

  // A locale without a designator gets no blank for it either, so the text
  // never starts or ends with a stray blank.
  const std::string& designator = hour < 12 ? settings.am : settings.pm;
  if (designator.empty()) return text;
  return settings.designator_before ? designator + " " + text
                                    : text + " " + designator;
}

std::string TimeTextNow(const TimeSettings& settings) {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return FormatTimeText(settings, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace site
