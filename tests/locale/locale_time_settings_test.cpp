#include "locale/locale_time_settings.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "site/time_text.h"

namespace {

// The texts are those Qt's CLDR data gives for each locale's long time
// format, without its time-zone name.
TEST(TimeSettingsForTest, WritesTheTimeAsTheLocaleDoes) {
  struct Case {
    const char* locale;
    int hour, minute, second;
    const char* expected;
  } cases[] = {
      // 12-hour clock, no leading zero, designator after the time.
      {"en_US", 13, 5, 9, "1:05:09 PM"},
      {"en_US", 9, 5, 7, "9:05:07 AM"},
      {"en_US", 0, 0, 0, "12:00:00 AM"},
      {"en_US", 12, 0, 0, "12:00:00 PM"},
      // 24-hour clock with leading zero.
      {"de_DE", 13, 5, 9, "13:05:09"},
      {"de_DE", 9, 5, 7, "09:05:07"},
      {"de_DE", 0, 0, 0, "00:00:00"},
      // Designator before the time; the locale writes units (시, 분) where
      // the separator would be.
      {"ko_KR", 13, 5, 9, "오후 1:05:09"},
      {"ko_KR", 0, 30, 0, "오전 12:30:00"},
      // A separator of the locale's own, and no leading zero on 24 hours.
      {"fi_FI", 13, 5, 9, "13.05.09"},
      {"fi_FI", 9, 5, 7, "9.05.07"},
      // Units between the fields: "13 h 05 min 09 s", "9時05分07秒".
      {"fr_CA", 9, 5, 7, "09:05:07"},
      {"ja_JP", 9, 5, 7, "9:05:07"},
      // The time-zone token stands before the time here.
      {"zh_CN", 13, 5, 9, "13:05:09"},
      // The designator is written in the case the format's "AP" asks for,
      // although the locale spells it "pm".
      {"en_AU", 13, 5, 9, "1:05:09 PM"},
      {"C", 13, 5, 9, "13:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.hour << ":"
                                    << c.minute << ":" << c.second);
    const QLocale locale(QString::fromLatin1(c.locale));
    EXPECT_EQ(c.expected, site::FormatTimeText(TimeSettingsFor(locale), c.hour,
                                               c.minute, c.second));
  }
}

TEST(TimeSettingsForTest, ReadsTheFourSettings) {
  const site::TimeSettings us =
      TimeSettingsFor(QLocale(QStringLiteral("en_US")));
  EXPECT_FALSE(us.hour_leading_zero);
  EXPECT_FALSE(us.clock_24h);
  EXPECT_FALSE(us.designator_before);
  EXPECT_EQ("AM", us.am);
  EXPECT_EQ("PM", us.pm);
  EXPECT_EQ(":", us.separator);

  const site::TimeSettings korean =
      TimeSettingsFor(QLocale(QStringLiteral("ko_KR")));
  EXPECT_FALSE(korean.hour_leading_zero);
  EXPECT_FALSE(korean.clock_24h);
  EXPECT_TRUE(korean.designator_before);
  EXPECT_EQ("오전", korean.am);
  EXPECT_EQ("오후", korean.pm);
  EXPECT_EQ(":", korean.separator);

  const site::TimeSettings german =
      TimeSettingsFor(QLocale(QStringLiteral("de_DE")));
  EXPECT_TRUE(german.hour_leading_zero);
  EXPECT_TRUE(german.clock_24h);
  EXPECT_EQ(":", german.separator);
}

}  // namespace
