#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "site/name_value_list.h"

namespace site {
namespace {

char FoldAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldAscii(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAsciiLetter(c);
  return folded;
}

bool IsAscii(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Simple folding of each code point; false if `name` is not valid UTF-8
// (U8_NEXT also refuses overlong forms and encoded surrogates).
bool FoldUtf8(std::string_view name, std::string& folded) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  folded.clear();
  folded.reserve(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    folded.append(reinterpret_cast<const char*>(buffer),
                  static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string FoldName(std::string_view name) {
  // Nearly every page name is plain ASCII; it needs no decoding.
  if (IsAscii(name)) return FoldAscii(name);
  std::string folded;
  if (FoldUtf8(name, folded)) return folded;
  // Bytes that are not UTF-8 (a name written in some 8-bit code page) are
  // compared as they are; only their ASCII letters fold.
  return FoldAscii(name);
}

}  // namespace site
