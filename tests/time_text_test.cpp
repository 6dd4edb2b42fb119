/*
 * Checks how a time of day is written under different regional settings. The two helpers give a
 * 12-hour and a 24-hour base, and the cases vary the leading zero, separator and designators from
 * there. FormatTimeText gets fixed times and is compared exactly; TimeTextNow reads the real
 * clock, so only the form and ranges of its text can be checked.
 */
#include "site/time_text.h"

#include <string>

#include <gtest/gtest.h>

namespace site {
namespace {

// Sets only the designators, because the defaults already mean a 12-hour clock without a leading
// zero, but with lower-case designators.
TimeSettings TwelveHour() {
  TimeSettings settings;
  settings.am = "AM";
  settings.pm = "PM";
  return settings;
}

// The leading zero gives each time the same width, which the TimeTextNow test counts on.
TimeSettings TwentyFourHour() {
  TimeSettings settings;
  settings.clock_24h = true;
  settings.hour_leading_zero = true;
  return settings;
}

TEST(FormatTimeTextTest, FollowsTheClockTheHourStyleAndTheDesignator) {
  // The Korean designators show that text outside ASCII passes through unchanged.
  TimeSettings before = TwelveHour();
  before.designator_before = true;
  before.am = "오전";
  before.pm = "오후";
  TimeSettings twelve_zero = TwelveHour();
  twelve_zero.hour_leading_zero = true;
  TimeSettings twenty_four_bare = TwentyFourHour();
  twenty_four_bare.hour_leading_zero = false;
  TimeSettings dots = TwentyFourHour();
  dots.separator = ".";
  TimeSettings no_designator = TwelveHour();
  no_designator.am = "";
  no_designator.pm = "";

  // On the 12-hour clock, hours 0 and 12 are both written as 12, and only the designator tells
  // them apart; 13 becomes 1. Minutes and seconds keep two digits whatever the hour style.
  struct Case {
    const char* name;
    TimeSettings settings;
    int hour, minute, second;
    const char* expected;
  } cases[] = {
      {"midnight on a 12-hour clock", TwelveHour(), 0, 0, 0, "12:00:00 AM"},
      {"midnight on a 24-hour clock", TwentyFourHour(), 0, 0, 0, "00:00:00"},
      {"a minute before noon", TwelveHour(), 11, 59, 59, "11:59:59 AM"},
      {"noon is afternoon", TwelveHour(), 12, 0, 0, "12:00:00 PM"},
      {"afternoon hours count from 1", TwelveHour(), 13, 5, 9, "1:05:09 PM"},
      {"last second of the day", TwelveHour(), 23, 59, 59, "11:59:59 PM"},
      {"morning without leading zero", TwelveHour(), 9, 5, 7, "9:05:07 AM"},
      {"leading zero on a 12-hour clock", twelve_zero, 13, 5, 9,
       "01:05:09 PM"},
      {"leading zero on a 24-hour clock", TwentyFourHour(), 9, 5, 7,
       "09:05:07"},
      {"24-hour clock without leading zero", twenty_four_bare, 9, 5, 7,
       "9:05:07"},
      {"24-hour clock writes no designator", TwentyFourHour(), 13, 5, 9,
       "13:05:09"},
      {"designator before the time", before, 13, 5, 9, "오후 1:05:09"},
      {"morning designator before the time", before, 0, 30, 0,
       "오전 12:30:00"},
      {"the locale's separator", dots, 13, 5, 9, "13.05.09"},
      {"an empty designator adds no blank", no_designator, 13, 5, 9,
       "1:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected,
              FormatTimeText(c.settings, c.hour, c.minute, c.second));
  }
}

TEST(FormatTimeTextTest, DefaultsAreTwelveHoursWithLowerCaseDesignatorAfter) {
  EXPECT_EQ("1:05:09 pm", FormatTimeText(TimeSettings{}, 13, 5, 9));
  EXPECT_EQ("12:00:00 am", FormatTimeText(TimeSettings{}, 0, 0, 0));
}

TEST(TimeTextNowTest, WritesTheLocalTimeOfDayInTheSettings) {
  TimeSettings dots = TwentyFourHour();
  dots.separator = ".";
  const std::string text = TimeTextNow(dots);
  // Two digits, a dot, two digits, a dot and two digits make 8. An ASSERT, because the indexing
  // and substr calls below need that length.
  ASSERT_EQ(8u, text.size()) << text;
  EXPECT_EQ('.', text[2]) << text;
  EXPECT_EQ('.', text[5]) << text;
  // std::stoi throws if no digit is there, which also fails the test.
  const int hour = std::stoi(text.substr(0, 2));
  EXPECT_LT(hour, 24) << text;
  EXPECT_LT(std::stoi(text.substr(3, 2)), 60) << text;
}

}  // namespace
}  // namespace site
