#ifndef TARNWELL_SITE_CALENDAR_DATE_H_
#define TARNWELL_SITE_CALENDAR_DATE_H_

namespace site {

// A day of the calendar: what a composed page is stamped with.
struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31

  bool operator==(const CalendarDate&) const = default;
};

// Today in local time, from the system clock.
CalendarDate LocalToday();

}  // namespace site

#endif  // TARNWELL_SITE_CALENDAR_DATE_H_
