/*
 * Turns names, titles and times into text that XML and URLs accept. The escaping functions append
 * to the caller's string, so a long text grows in one buffer. A path is cut at its slashes and
 * each part goes through the single-segment encoder, which looks bytes up in a table built at
 * compile time. W3cDateTime formats a time from scratch; W3cDateTimes calls it when the day
 * changes and otherwise overwrites the clock digits of the text it keeps.
 */
#include "publish/xml_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace publish {

void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // U+FFFE and U+FFFF, which XML 1.0 does not allow either.
    if (c == '\xEF' && text.substr(i + 1, 1) == "\xBF" &&
        (text.substr(i + 2, 1) == "\xBE" || text.substr(i + 2, 1) == "\xBF")) {
      // The loop's own ++i passes the third byte. Near the end of the text, substr yields an empty
      // view that matches nothing.
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // These three lie below 0x20, so without their own case the default would drop them.
      case '\t':
      case '\n':
      case '\r':
        out += c;
        break;
      // The cast keeps UTF-8 bytes from 0x80 up: as a signed char they would be negative and fail
      // the test.
      default:
        // A control character makes the whole file unreadable to an XML
        // parser, so it is dropped rather than copied.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
}

namespace {

// The bytes a URL path segment carries as they are (RFC 3986's unreserved
// characters); every other byte is percent-encoded.
constexpr std::array<bool, 256> kUnreserved = [] {
  std::array<bool, 256> unreserved{};
  for (int c = 0; c < 256; ++c) {
    unreserved[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                    c == '_' || c == '~';
  }
  return unreserved;
}();

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto plain = [](char c) {
    return kUnreserved[static_cast<unsigned char>(c)];
  };
  // Names are mostly plain, and go over whole.
  const auto first_escaped = std::find_if_not(name.begin(), name.end(), plain);
  if (first_escaped == name.end()) {
    out += name;
    return;
  }
  // Each escaped byte grows from one to three, so counting them gives the exact final size: "
  // b.html" is 7 bytes with one escaped, and needs 9.
  const auto escaped = static_cast<std::size_t>(
      std::count_if(first_escaped, name.end(),
                    [&plain](char c) { return !plain(c); }));
  out.append(name.begin(), first_escaped);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(name.end() - first_escaped) +
             2 * escaped);
  // Taken after the resize, which may move the buffer; for the same reason `name` must not view
  // `out`.
  char* at = out.data() + start;
  for (const char c : std::string_view(first_escaped, name.end())) {
    const auto byte = static_cast<unsigned char>(c);
    if (kUnreserved[byte]) {
      *at++ = c;
    } else {
      at[0] = '%';
      at[1] = kHex[byte >> 4];
      at[2] = kHex[byte & 0x0F];
      at += 3;
    }
  }
}

std::string W3cDateTime(std::int64_t nanoseconds) {
  using std::chrono::floor;
  // Rounds down, also before the epoch: -1 ns is 23:59:59 on 1969-12-31, not midnight of 1970.
  const std::chrono::sys_seconds seconds = floor<std::chrono::seconds>(
      std::chrono::sys_time<std::chrono::nanoseconds>(
          std::chrono::nanoseconds(nanoseconds)));
  const std::chrono::sys_days day = floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()));
  return text;
}

// The reference is to the member text, which a later call may overwrite.
const std::string& W3cDateTimes::Of(std::int64_t nanoseconds) {
  constexpr std::int64_t kSecondsADay = 24 * 60 * 60;
  // Division truncates towards zero, so a negative remainder takes one off: -1 ns gives second -1.
  const std::int64_t second =
      nanoseconds / 1000000000 - (nanoseconds % 1000000000 < 0 ? 1 : 0);
  // An empty text marks the first call, as second_ starts at 0, itself a valid second.
  if (!text_.empty() && second == second_) return text_;
  const std::int64_t day =
      second / kSecondsADay - (second % kSecondsADay < 0 ? 1 : 0);
  if (text_.empty() || day != second_ / kSecondsADay -
                                  (second_ % kSecondsADay < 0 ? 1 : 0)) {
    text_ = W3cDateTime(nanoseconds);
  } else {
    // Same day: only "hh:mm:ss" before the closing "Z" changes, and a
    // formatted call for every page would cost more than the rest of the
    // sitemap's line.
    const std::int64_t of_day = second - day * kSecondsADay;
    const int parts[3] = {static_cast<int>(of_day / 3600),
                          static_cast<int>(of_day / 60 % 60),
                          static_cast<int>(of_day % 60)};
    // "hh:mm:ssZ" is nine characters; steps of three skip the colons. Second 36005 of a day writes
    // 10, 00 and 05.
    char* at = text_.data() + text_.size() - 9;
    for (const int part : parts) {
      at[0] = static_cast<char>('0' + part / 10);
      at[1] = static_cast<char>('0' + part % 10);
      at += 3;
    }
  }
  second_ = second;
  return text_;
}

// Empty parts add nothing, so leading, doubled and trailing slashes stay as they are.
void AppendPercentEncodedPath(std::string& out, std::string_view path) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/')) {
    AppendPercentEncoded(out, path.substr(0, slash));
    out += '/';
    path.remove_prefix(slash + 1);
  }
  AppendPercentEncoded(out, path);
}

}  // namespace publish
