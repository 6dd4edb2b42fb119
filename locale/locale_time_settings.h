#ifndef TARNWELL_LOCALE_LOCALE_TIME_SETTINGS_H_
#define TARNWELL_LOCALE_LOCALE_TIME_SETTINGS_H_

#include "site/time_text.h"

class QLocale;

// The time settings `locale` asks for, read from its long time format:
// the hour token gives the clock and the leading zero ("h" is a 12-hour
// clock only with an AM/PM token, as Qt reads it), the AM/PM token's place
// and case give the designators, and the first character between hour and
// minute gives the separator (":" where the locale writes a unit there, as
// in "13 h 05" or "1시 5분"). The time-zone token is ignored. A setting the
// format does not give keeps the TimeSettings default.
site::TimeSettings TimeSettingsFor(const QLocale& locale);

#endif  // TARNWELL_LOCALE_LOCALE_TIME_SETTINGS_H_
