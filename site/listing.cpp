#include "site/listing.h"

#include <algorithm>

namespace site {

namespace {

unsigned char FoldAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A'))
                                : u;
}

// Only ASCII letters fold: names are bytes in an unknown code page, and the
// listing must not depend on the locale.
bool LessFolded(const ListItem& a, const ListItem& b) {
  const std::string& x = a.name;
  const std::string& y = b.name;
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char fx = FoldAscii(x[i]);
    const unsigned char fy = FoldAscii(y[i]);
    if (fx != fy) return fx < fy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;  // equal when folded: byte order decides
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // The usual matcher that remembers the last '*' and retries from one
  // character further on a mismatch: O(name x pattern) at worst, and the
  // builder's patterns are a few characters long.
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               // '?' stands for one character of a name part, never for the
               // dot before an extension: "*.htm?" must not match "a.htm.".
               (pattern[p] == '?'
                    ? name[n] != '.'
                    : FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star_p != std::string_view::npos) {
      p = star_p + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  // At the end of the name, '*' matches nothing and so may '?', as in
  // Windows: "*.htm?" matches "a.htm".
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

bool PassesMask(std::uint32_t attributes, std::uint32_t mask) {
  constexpr std::uint32_t kSkipping =
      kHidden | kSystem | kVolumeLabel | kFolder;
  return (attributes & kSkipping & ~mask) == 0;
}

std::string TemporaryFileName(std::string_view name, std::string_view suffix) {
  // The end of a long name is kept: it holds the extension, so the
  // temporary name still tells which kind of file it stands in for.
  if (name.size() > kTemporaryBaseMax) {
    name.remove_prefix(name.size() - kTemporaryBaseMax);
  }
  std::string temporary;
  temporary.reserve(name.size() + suffix.size() + 2);
  temporary.append(".").append(name).append(".").append(suffix);
  return temporary;
}

bool IsTemporaryFileName(std::string_view name, std::string_view pattern) {
  constexpr std::size_t kSuffixStart = kTemporarySuffixLength + 1;
  if (name.size() < kSuffixStart + 2 || name[0] != '.' ||
      name[name.size() - kSuffixStart] != '.') {
    return false;
  }
  for (std::size_t i = name.size() - kTemporarySuffixLength; i < name.size();
       ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter_or_digit = (c >= '0' && c <= '9') ||
                                 (c >= 'A' && c <= 'Z') ||
                                 (c >= 'a' && c <= 'z');
    if (!letter_or_digit) return false;
  }
  return MatchesPattern(name.substr(1, name.size() - kSuffixStart - 1),
                        pattern);
}

void SortListing(std::vector<ListItem>& items) {
  std::sort(items.begin(), items.end(), LessFolded);
}

}  // namespace site
