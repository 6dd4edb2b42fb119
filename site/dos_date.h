#ifndef TARNWELL_SITE_DOS_DATE_H_
#define TARNWELL_SITE_DOS_DATE_H_

#include <ctime>
#include <optional>

#include "site/file_facts.h"

namespace site {

// Packs a broken-down time (struct tm fields: years since 1900, months 0 to
// 11) into the DOS form: (year - 1980) << 25 | month << 21 | day << 16 |
// hour << 11 | minute << 5 | second / 2. Nothing for a year outside 1980 to
// 2107.
std::optional<FileDate> PackDosDate(const std::tm& time);

// The DOS date of `seconds` since the epoch read as local time; nothing if
// the local year lies outside 1980 to 2107 or the time cannot be converted.
std::optional<FileDate> DosDateFromLocalTime(std::time_t seconds);

// True when DosDateFromLocalTime(seconds) has a value. Answers without a
// time-zone conversion away from the ends of the range.
bool HasLocalDosDate(std::time_t seconds);

// The same, with `seconds` read as UTC: for dates that must not depend on the
// machine's time zone (the in-memory test file system).
std::optional<FileDate> DosDateFromUtc(std::time_t seconds);

}  // namespace site

#endif  // TARNWELL_SITE_DOS_DATE_H_
