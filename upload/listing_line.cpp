#include "upload/listing_line.h"

#include <charconv>
#include <string_view>

namespace upload {
namespace {

// The next field of `rest`, a run of characters without a space, taken
// with the spaces before it.
std::string_view NextField(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

}  // namespace

std::optional<ListingLine> ParseListingLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view rest = line;
  // Mode, links, owner, group, size, then the date in three fields.
  const std::string_view mode = NextField(rest);
  if (mode.size() < 10 ||
      std::string_view("-dlbcps").find(mode[0]) == std::string_view::npos) {
    return std::nullopt;
  }
  ListingLine entry;
  entry.type = mode[0];
  NextField(rest);
  NextField(rest);
  NextField(rest);
  const std::string_view size = NextField(rest);
  const auto [end, error] =
      std::from_chars(size.data(), size.data() + size.size(), entry.size);
  if (size.empty() || error != std::errc() ||
      end != size.data() + size.size()) {
    return std::nullopt;
  }
  for (int i = 0; i < 3; ++i) {
    if (NextField(rest).empty()) return std::nullopt;
  }
  // One space, then the name, which may hold spaces of its own.
  if (rest.size() < 2 || rest[0] != ' ') return std::nullopt;
  entry.name = rest.substr(1);
  if (entry.type == 'l') {
    entry.name = entry.name.substr(0, entry.name.find(" -> "));
  }
  return entry;
}

}  // namespace upload
