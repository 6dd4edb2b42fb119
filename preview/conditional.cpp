#include "preview/conditional.h"

#include <cstdio>

namespace preview {

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                 "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view StripWeak(std::string_view tag) {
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
    list.remove_prefix(comma == list.size() ? comma : comma + 1);
  }
  return false;
}

bool ReadNumber(std::string_view text, std::size_t at, std::size_t digits,
                int* value) {
  *value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string EntityTag(const struct stat& info) {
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

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": every field at a fixed place.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text[19] != ':' ||
      text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  std::tm utc = {};
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i;
  }
  int year = 0;
  if (month < 0 || !ReadNumber(text, 5, 2, &utc.tm_mday) ||
      !ReadNumber(text, 12, 4, &year) ||
      !ReadNumber(text, 17, 2, &utc.tm_hour) ||
      !ReadNumber(text, 20, 2, &utc.tm_min) ||
      !ReadNumber(text, 23, 2, &utc.tm_sec)) {
    return std::nullopt;
  }
  if (utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
      utc.tm_min > 59 || utc.tm_sec > 60) {
    return std::nullopt;
  }
  utc.tm_mon = month;
  utc.tm_year = year - 1900;
  return timegm(&utc);
}

bool IsNotModified(std::string_view if_none_match,
                   std::string_view if_modified_since,
                   std::string_view entity_tag, std::time_t modified) {
  if (!Trim(if_none_match).empty()) {
    return MatchesAnyTag(if_none_match, entity_tag);
  }
  if (if_modified_since.empty()) return false;
  const std::optional<std::time_t> since = ParseHttpDate(if_modified_since);
  return since.has_value() && modified <= *since;
}

}  // namespace preview
