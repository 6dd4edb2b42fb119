// Name folding and the listing's wildcard match: FoldName against its
// rules, and MatchesPattern against a plain recursive matcher.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "site/listing.h"
#include "site/name_value_list.h"

namespace site {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string Mapped(std::string_view text, char (*map)(char)) {
  std::string out(text);
  for (char& c : out) c = map(c);
  return out;
}

bool IsUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// '*' any run, '?' one character other than '.', or nothing once the name
// has ended; every other pattern character one character, ASCII letter
// case ignored. `memo` holds 0 unknown, 1 no, 2 yes for each (n, p).
bool PlainMatch(std::string_view name, std::string_view pattern,
                std::size_t n, std::size_t p, std::vector<char>& memo) {
  char& known = memo[n * (pattern.size() + 1) + p];
  if (known != 0) return known == 2;
  bool match;
  if (p == pattern.size()) {
    match = n == name.size();
  } else if (pattern[p] == '*') {
    match = PlainMatch(name, pattern, n, p + 1, memo) ||
            (n < name.size() && PlainMatch(name, pattern, n + 1, p, memo));
  } else if (n == name.size()) {
    match = pattern[p] == '?' && PlainMatch(name, pattern, n, p + 1, memo);
  } else if (pattern[p] == '?') {
    match = name[n] != '.' && PlainMatch(name, pattern, n + 1, p + 1, memo);
  } else {
    match = AsciiLower(name[n]) == AsciiLower(pattern[p]) &&
            PlainMatch(name, pattern, n + 1, p + 1, memo);
  }
  known = match ? 2 : 1;
  return match;
}

bool PlainMatch(std::string_view name, std::string_view pattern) {
  std::vector<char> memo((name.size() + 1) * (pattern.size() + 1), 0);
  return PlainMatch(name, pattern, 0, 0, memo);
}

}  // namespace
}  // namespace site

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace site;
  FuzzedDataProvider input(data, size);
  // The builder's own patterns most of the time, any other now and then.
  std::string pattern;
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      pattern = "*.htm?";
      break;
    case 1:
      pattern = "*";
      break;
    default:
      pattern = input.ConsumeRandomLengthString(12);
  }
  const std::string name = input.ConsumeRemainingBytesAsString();

  const bool match = MatchesPattern(name, pattern);
  Check(match == PlainMatch(name, pattern));
  Check(match == MatchesPattern(Mapped(name, AsciiUpper), pattern));
  Check(match == MatchesPattern(name, Mapped(pattern, AsciiUpper)));

  const std::string folded = FoldName(name);
  // Folding is stable, ignores ASCII letter case, and keeps UTF-8 valid.
  Check(FoldName(folded) == folded);
  Check(FoldName(Mapped(name, AsciiUpper)) == folded);
  Check(FoldName(Mapped(name, AsciiLower)) == folded);
  if (IsUtf8(name)) {
    Check(IsUtf8(folded));
  } else {
    // Bytes that are not UTF-8 fold their ASCII letters only.
    Check(folded == Mapped(name, AsciiLower));
  }
  bool ascii = true;
  for (char c : name) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) Check(folded == Mapped(name, AsciiLower));
  return 0;
}
