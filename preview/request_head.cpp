/*
 * Walks the raw bytes of a request's head and notes what must be settled before they are parsed,
 * changing nothing itself. ScreenRequestHead cuts the head into lines, compares header names
 * through NameIs, strips values with Trimmed and hands each Range value to AnswerRange for a
 * verdict.
 */
#include "preview/request_head.h"

#include <strings.h>

#include <limits>
#include <optional>
#include <string>

#include "preview/byte_ranges.h"

namespace preview {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The sizes are compared first because a view has no terminating NUL to stop strncasecmp.
bool NameIs(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() &&
         ::strncasecmp(name.data(), wanted.data(), wanted.size()) == 0;
}

}  // namespace

HeadScreening ScreenRequestHead(std::string_view head) {
  HeadScreening screening;
  std::optional<std::string_view> length;
  // The request line first, then a header a line.
  std::size_t start = head.find('\n');
  while (start != std::string_view::npos && start + 1 < head.size()) {
    ++start;
    const std::size_t end = head.find('\n', start);
    const std::size_t line_end =
        end == std::string_view::npos ? head.size() : end + 1;
    const std::string_view line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = Trimmed(line.substr(colon + 1));
      if (NameIs(name, "Content-Length")) {
        // Values compare as text, so a repeated "5" passes while "5" and "05" conflict.
        if (length && *length != value) screening.conflicting_lengths = true;
        length = value;
      } else if (NameIs(name, "Range") &&
                 AnswerRange(value, std::numeric_limits<std::uint64_t>::max())
                         .kind == RangeAnswer::Kind::kWhole) {
        // No file is known yet, so the largest size is passed, and kWhole then depends on the
        // header's text alone.
        screening.ignored_ranges.emplace_back(start, line_end - start);
      }
    }
    start = end;
  }
  return screening;
}

}  // namespace preview
