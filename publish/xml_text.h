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
// line feed and carriage return) left out.
void AppendXmlEscaped(std::string& out, std::string_view text);

// `name` as one segment of a URL's path: every byte other than the
// unreserved letters, digits and "-._~" as %XX.
std::string PercentEncoded(std::string_view name);

// A modification time (nanoseconds since the epoch) as a W3C date-time in
// UTC to the second: "2024-03-05T10:00:00Z".
std::string W3cDateTime(std::int64_t nanoseconds);

}  // namespace publish

#endif  // TARNWELL_PUBLISH_XML_TEXT_H_
