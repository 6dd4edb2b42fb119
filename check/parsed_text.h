#ifndef TARNWELL_CHECK_PARSED_TEXT_H_
#define TARNWELL_CHECK_PARSED_TEXT_H_

#include <cstddef>
#include <string_view>

#include "check/markup_filter.h"

namespace check {

// The text the parser was given, and the way back from its positions to
// those of the text scanned: the same text, or its markup (markup_filter.h).
struct ParsedText {
  std::string_view text;
  const FilteredMarkup* filtered = nullptr;  // null: the scanned text itself

  std::size_t Offset(std::size_t parsed) const {
    return filtered != nullptr ? filtered->OriginalOffset(parsed) : parsed;
  }
};

}  // namespace check

#endif  // TARNWELL_CHECK_PARSED_TEXT_H_
