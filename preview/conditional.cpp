/*
 * Decides whether a client's cached copy of a file is still current, and makes the tag and the
 * date that such a check compares. IsNotModified goes by the entity tags when If-None-Match is not
 * blank and otherwise by the date, which ParseHttpDate reads in three forms. The date parsers
 * check length and separators, read the numbers and leave range checks and conversion to TimeOf. A
 * date that cannot be read counts as changed.
 */
#include "preview/conditional.h"

#include <cstdio>

namespace preview {

namespace {

// English names in the order of tm_wday (Sunday is 0) and, below, tm_mon (January is 0). HTTP
// dates need these whatever the locale, which strftime would follow.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                 "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view StripWeak(std::string_view tag) {
  // MatchesAnyTag strips both sides, so a tag sent back as W/"a" still matches "a".
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

bool MatchesAnyTag(std::string_view list, std::string_view entity_tag) {
  // Tags are quoted and may not hold a comma, so the list splits at commas.
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view tag = Trim(list.substr(0, comma));
    if (tag == "*" || StripWeak(tag) == StripWeak(entity_tag)) return true;
    // The last tag has no comma behind it, and removing one character more than the list holds
    // would be undefined.
    list.remove_prefix(comma == list.size() ? comma : comma + 1);
  }
  return false;
}

bool ReadNumber(std::string_view text, std::size_t at, std::size_t digits,
                int* value) {
  *value = 0;
  // There is no bounds check here: callers make sure that text reaches at + digits. They ask for
  // four digits at most, so the int cannot overflow.
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string EntityTag(const struct stat& info) {
  // Room for the longest tag: four numbers of up to 16 hex digits, five punctuation marks and the
  // NUL make 70. The nanoseconds tell apart two edits of equal size within one second.
  char tag[96];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx.%lx\"",
                static_cast<unsigned long long>(info.st_ino),
                static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<unsigned long>(info.st_mtim.tv_nsec));
  return tag;
}

std::string FormatHttpDate(std::time_t time) {
  std::tm utc = {};
  gmtime_r(&time, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

namespace {

// The time of a date read field by field, once each field is in range.
std::optional<std::time_t> TimeOf(int day, std::string_view month_name,
                                  int year, int hour, int minute, int second) {
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (month_name == kMonths[i]) month = i;
  }
  // ReadNumber takes digits only, so hour, minute and second cannot be negative and need just an
  // upper bound. Second 60 is a leap second, which timegm carries into the next minute.
  if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::tm utc = {};
  utc.tm_mday = day;
  utc.tm_mon = month;
  utc.tm_year = year - 1900;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm reads the fields as UTC; mktime would apply the machine's time zone.
  return timegm(&utc);
}

// "hh:mm:ss" at `at`.
bool ReadClock(std::string_view text, std::size_t at, int* hour, int* minute,
               int* second) {
  return text.size() >= at + 8 && text[at + 2] == ':' && text[at + 5] == ':' &&
         ReadNumber(text, at, 2, hour) && ReadNumber(text, at + 3, 2, minute) &&
         ReadNumber(text, at + 6, 2, second);
}

// "Sun, 06 Nov 1994 08:49:37 GMT": every field at a fixed place.
std::optional<std::time_t> ParseImfDate(std::string_view text) {
  int day, year, hour, minute, second;
  // The length test comes first because the indexing after it depends on it. The weekday name is
  // skipped, not checked.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text.substr(25) != " GMT" ||
      !ReadNumber(text, 5, 2, &day) || !ReadNumber(text, 12, 4, &year) ||
      !ReadClock(text, 17, &hour, &minute, &second)) {
    return std::nullopt;
  }
  return TimeOf(day, text.substr(8, 3), year, hour, minute, second);
}

// "Sunday, 06-Nov-94 08:49:37 GMT", the obsolete RFC 850 form: a two-digit
// year is taken as the nearest to now, 1970 to 2069.
std::optional<std::time_t> ParseRfc850Date(std::string_view text) {
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(comma + 2);
  int day, year, hour, minute, second;
  // The weekday's length varies, so offsets count from the day instead: "06-Nov-94 08:49:37 GMT"
  // is 22 characters, with the clock at 10.
  if (rest.size() != 22 || rest[2] != '-' || rest[6] != '-' || rest[9] != ' ' ||
      rest.substr(18) != " GMT" || !ReadNumber(rest, 0, 2, &day) ||
      !ReadNumber(rest, 7, 2, &year) ||
      !ReadClock(rest, 10, &hour, &minute, &second)) {
    return std::nullopt;
  }
  // So 69 becomes 2069 and 70 becomes 1970.
  year += year < 70 ? 2000 : 1900;
  return TimeOf(day, rest.substr(3, 3), year, hour, minute, second);
}

// "Sun Nov  6 08:49:37 1994", C's asctime() form.
std::optional<std::time_t> ParseAsctimeDate(std::string_view text) {
  int day, year, hour, minute, second;
  if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' ||
      text[10] != ' ' || text[19] != ' ') {
    return std::nullopt;
  }
  const std::string_view day_text = text.substr(8, 2);
  // A day below 10 is padded with a space: for " 6" the single digit at 9 is read.
  const bool day_ok = day_text[0] == ' ' ? ReadNumber(text, 9, 1, &day)
                                         : ReadNumber(text, 8, 2, &day);
  if (!day_ok || !ReadClock(text, 11, &hour, &minute, &second) ||
      !ReadNumber(text, 20, 4, &year)) {
    return std::nullopt;
  }
  return TimeOf(day, text.substr(4, 3), year, hour, minute, second);
}

}  // namespace

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  if (auto time = ParseImfDate(text)) return time;
  if (auto time = ParseRfc850Date(text)) return time;
  return ParseAsctimeDate(text);
}

bool IsNotModified(std::string_view if_none_match,
                   std::string_view if_modified_since,
                   std::string_view entity_tag, std::time_t modified) {
  if (!Trim(if_none_match).empty()) {
    // Tags outrank the date: when none matches, the result is false even if the date would say
    // unchanged.
    return MatchesAnyTag(if_none_match, entity_tag);
  }
  if (if_modified_since.empty()) return false;
  const std::optional<std::time_t> since = ParseHttpDate(if_modified_since);
  // Both times are whole seconds, and an equal one counts as unchanged, as when a client sends
  // back the date it was given.
  return since.has_value() && modified <= *since;
}

}  // namespace preview
