/*
 * Works out which bytes of a file a Range header asks for and lays out a multipart body for them.
 * AnswerRange parses the list, drops ranges outside the file, then sorts and merges the rest; its
 * answer starts as the whole file, so an early return for a malformed header ignores that header.
 * MultipartPieces describes the body as part headers and file spans in sending order, and
 * BodyLength adds up their sizes without reading the file.
 */
#include "preview/byte_ranges.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace preview {

namespace {

constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Digits only, at least one; a number too large for 64 bits saturates, so
// that it still means "past the end".
std::optional<std::uint64_t> Number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it can happen: value * 10 + digit fits exactly when value is at
    // most (kHuge - digit) / 10. Once saturated, the value stays at kHuge, since further digits
    // fail the test too.
    value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
  }
  return value;
}

bool StartsWithBytesUnit(std::string_view header) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return false;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    const char c = header[i];
    const char lower =
        c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kUnit[i]) return false;
  }
  return true;
}

// One range of the set: nothing when it is malformed, else its bytes
// clipped to the file, or nothing inside it (`*inside` false).
std::optional<ByteRange> ParseRange(std::string_view part, std::uint64_t size,
                                    bool* inside) {
  const std::size_t dash = part.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view before = part.substr(0, dash);
  const std::string_view after = part.substr(dash + 1);
  if (before.empty()) {
    const std::optional<std::uint64_t> suffix = Number(after);
    if (!suffix) return std::nullopt;
    *inside = *suffix > 0 && size > 0;
    // The last N bytes: "-500" of 1234 gives 734 to 1233, and an N above the size gives the whole
    // file. For an empty file size - 1 wraps round, but *inside is then false and AnswerRange
    // drops the range.
    return ByteRange{size - std::min(*suffix, size), size - 1};
  }
  const std::optional<std::uint64_t> first = Number(before);
  if (!first) return std::nullopt;
  std::uint64_t last = kHuge;
  if (!after.empty()) {
    const std::optional<std::uint64_t> given = Number(after);
    // A reversed range such as "9-5" is malformed and makes AnswerRange ignore the whole header,
    // unlike one that starts past the end, which is only left out.
    if (!given || *given < *first) return std::nullopt;
    last = *given;
  }
  *inside = *first < size;
  return ByteRange{*first, std::min(last, size - 1)};
}

}  // namespace

RangeAnswer AnswerRange(std::string_view header, std::uint64_t size) {
  RangeAnswer answer;
  header = Trimmed(header);
  if (!StartsWithBytesUnit(header)) return answer;
  std::string_view set = header.substr(6);
  std::vector<ByteRange> ranges;
  bool any = false;
  while (true) {
    const std::size_t comma = set.find(',');
    const std::string_view part = Trimmed(set.substr(0, comma));
    // A list may hold empty elements ("0-1, ,5-6").
    if (!part.empty()) {
      any = true;
      bool inside = false;
      const std::optional<ByteRange> range = ParseRange(part, size, &inside);
      if (!range) return answer;
      if (inside) ranges.push_back(*range);
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  if (!any) return answer;
  if (ranges.empty()) {
    answer.kind = RangeAnswer::Kind::kUnsatisfiable;
    return answer;
  }
  std::sort(
      ranges.begin(), ranges.end(),
      [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    // With the ranges sorted by start, a range can only join the last merged one. The + 1 joins
    // neighbours: 0-4 and 5-9 become 0-9. It cannot overflow, as last is at most size - 1.
    if (!merged.empty() && range.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  // Counted after merging, so a long list of overlapping ranges can still get a partial answer.
  if (merged.size() > kMaxRanges) return answer;
  answer.kind = RangeAnswer::Kind::kPartial;
  answer.ranges = std::move(merged);
  return answer;
}

std::string ContentRange(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" +
         std::to_string(range.last) + "/" + std::to_string(size);
}

std::vector<BodyPiece> MultipartPieces(const std::vector<ByteRange>& ranges,
                                       std::uint64_t size,
                                       std::string_view content_type,
                                       std::string_view boundary) {
  std::vector<BodyPiece> pieces;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& range = ranges[i];
    BodyPiece header;
    // The line break ahead of a boundary belongs to the delimiter, not to the file bytes before
    // it, so the first part goes without one.
    header.text =
        std::string(i == 0 ? "" : "\r\n") + "--" + std::string(boundary) +
        "\r\nContent-Type: " + std::string(content_type) +
        "\r\nContent-Range: " + ContentRange(range, size) + "\r\n\r\n";
    pieces.push_back(std::move(header));
    // Both ends are included, hence the + 1: 0-499 is 500 bytes. The empty text marks the piece as
    // a file span, which BodyLength relies on.
    pieces.push_back(BodyPiece{"", range.first, range.last - range.first + 1});
  }
  pieces.push_back(BodyPiece{"\r\n--" + std::string(boundary) + "--\r\n"});
  return pieces;
}

std::uint64_t BodyLength(const std::vector<BodyPiece>& pieces) {
  std::uint64_t length = 0;
  for (const BodyPiece& piece : pieces) {
    length += piece.text.empty() ? piece.length : piece.text.size();
  }
  return length;
}

}  // namespace preview
