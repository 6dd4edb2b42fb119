#ifndef TARNWELL_CHECK_FINDING_KINDS_H_
#define TARNWELL_CHECK_FINDING_KINDS_H_

#include <string_view>

namespace check {

// Every kind of finding a site can switch off with [check] skip: all but
// the settings' own, which would hide the mistake in the switch itself.
inline constexpr std::string_view kSkippableKinds[] = {
    "alt",      "anchor", "body",      "date",     "duplicate-id",
    "external", "feed",   "file",      "keywords", "label",
    "lang",     "link",   "link-text", "lost",     "markup",
    "mixed",    "moved",  "name",      "orphan",   "parse",
    "register", "static", "sub-path",  "title",    "unverified",
};

}  // namespace check

#endif  // TARNWELL_CHECK_FINDING_KINDS_H_
