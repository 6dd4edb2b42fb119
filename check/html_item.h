#ifndef TARNWELL_CHECK_HTML_ITEM_H_
#define TARNWELL_CHECK_HTML_ITEM_H_

#include <cstddef>
#include <string>

namespace check {

// One thing found in an HTML text: where it starts (the line, counted from
// 1, and the byte offset of its tag or attribute) and its text.
struct HtmlItem {
  unsigned line = 0;
  std::size_t offset = 0;
  std::string value;

  bool operator==(const HtmlItem&) const = default;
};

}  // namespace check

#endif  // TARNWELL_CHECK_HTML_ITEM_H_
