#ifndef TARNWELL_CHECK_SRCSET_H_
#define TARNWELL_CHECK_SRCSET_H_

#include <string_view>
#include <vector>

namespace check {

// The URL of each image candidate of a srcset, as browsers split it: a run
// without whitespace, its trailing commas dropped, then descriptors up to
// the next comma outside parentheses.
std::vector<std::string_view> SrcsetUrls(std::string_view srcset);

}  // namespace check

#endif  // TARNWELL_CHECK_SRCSET_H_
