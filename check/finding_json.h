#ifndef TARNWELL_CHECK_FINDING_JSON_H_
#define TARNWELL_CHECK_FINDING_JSON_H_

#include <string>

#include "check/finding.h"

namespace check {

// A finding as one line of JSON, without the line end, for editors and CI:
// {"file":"input/a.html","kind":"link","line":5,"message":"...",
// "target":"b.html"}. "line" is null for a finding about the whole file,
// "target" (the link or fragment as the page writes it) null when there is
// none. Bytes that are not UTF-8 become U+FFFD.
std::string FindingJson(const Finding& finding);

}  // namespace check

#endif  // TARNWELL_CHECK_FINDING_JSON_H_
