#ifndef TARNWELL_PUBLISH_XML_TEXT_H_
#define TARNWELL_PUBLISH_XML_TEXT_H_

// The pieces of text the sitemap and the feed are made of.

#include <cstdint>
#include <string>
#include <string_view>

namespace publish {

// Appends UTF-8 `text` as XML character data that also fits inside an
// attribute in double quotes: &, <, >, " and ' as references, and the
// characters XML 1.0 does not allow (control characters other than tab,
// line feed and carriage return, and U+FFFE and U+FFFF) left out.
void AppendXmlEscaped(std::string& out, std::string_view text);

// Appends `name` as one segment of a URL's path: every byte other than the
// unreserved letters, digits and "-._~" as %XX.
void AppendPercentEncoded(std::string& out, std::string_view name);

// A page's path below the site ("en/macro/a b.html") as a URL path: each
// part percent-encoded as AppendPercentEncoded does, the "/" between them
// kept.
void AppendPercentEncodedPath(std::string& out, std::string_view path);

// A modification time (nanoseconds since the epoch) as a W3C date-time in
// UTC to the second: "2024-03-05T10:00:00Z".
std::string W3cDateTime(std::int64_t nanoseconds);

// W3cDateTime for a run of times of which most share their second with the
// one before, as the pages of one build do: each second is written once.
class W3cDateTimes {
 public:
  const std::string& Of(std::int64_t nanoseconds);

 private:
  std::int64_t second_ = 0;
  std::string text_;
};

}  // namespace publish

#endif  // TARNWELL_PUBLISH_XML_TEXT_H_
