#ifndef TARNWELL_CHECK_PARSE_BOUND_H_
#define TARNWELL_CHECK_PARSE_BOUND_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "check/markup_filter.h"

namespace check {

// The HTML parser's work grows with the square of two things a text can
// make as large as it likes: how deeply its elements nest (each new element
// looks through the elements still open) and how many attributes one
// element has (each new attribute is compared with those before it). A
// page that passes these bounds is not given to the parser, so the check of
// any page takes time proportional to its size. Ordinary pages stay far
// below them: browsers themselves nest elements no deeper than 512.
inline constexpr std::size_t kMaxNesting = 512;
inline constexpr std::size_t kMaxAttributes = 256;
// The parser also makes elements the text never wrote: a formatting element
// (<b>, <font>...) that a block's end closes is opened again inside the
// next block, and a page can leave hundreds open to be made again at each
// of thousands of blocks. Those it makes are bounded by the text's size.
inline constexpr std::size_t kMaxReopenedPerByte = 8;
inline constexpr std::size_t kReopenedAllowance = 65536;

// Where a text first passes a bound, and which.
struct PastParseBound {
  unsigned line = 0;  // from 1
  std::size_t offset = 0;
  std::string message;  // "too deeply nested to check: ..."
};

// Filters `text` into `filtered` (markup_filter.h) and, from the tags the
// filter reads, tells where the text first passes a bound, if it does: one
// reading of the text for both. The nesting it counts follows the parser's
// main rules (void elements, end tags that close the elements opened after
// theirs, paragraphs, list items and table cells that a sibling closes); it
// is close to the parser's for ordinary pages and for deep ones, and
// differs only where tags misnest. The offset is in `text`.
std::optional<PastParseBound> FilterWithinParseBound(std::string_view text,
                                                     FilteredMarkup& filtered);

// As FilterWithinParseBound, the filtered text dropped: for a text that is
// parsed whole.
std::optional<PastParseBound> FindPastParseBound(std::string_view text);

}  // namespace check

#endif  // TARNWELL_CHECK_PARSE_BOUND_H_
