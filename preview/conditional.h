#ifndef TARNWELL_PREVIEW_CONDITIONAL_H_
#define TARNWELL_PREVIEW_CONDITIONAL_H_

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace preview {

// The entity tag of a file as served: it changes whenever the file's size,
// modification time (to the nanosecond) or identity changes.
std::string EntityTag(const struct stat& info);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") and back. Parsing also
// takes the two obsolete forms HTTP asks servers to read ("Sunday,
// 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); anything else gives
// nothing, and the condition that carried it is then ignored.
std::string FormatHttpDate(std::time_t time);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// Whether a GET with these If-None-Match and If-Modified-Since header values
// (empty when absent) may be answered 304 for a resource with this entity
// tag and modification time. If-None-Match, when present, decides alone,
// compared weakly ("W/" prefixes ignored, "*" matches); otherwise the
// resource must not have changed after the If-Modified-Since date.
bool IsNotModified(std::string_view if_none_match,
                   std::string_view if_modified_since,
                   std::string_view entity_tag, std::time_t modified);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_CONDITIONAL_H_
