#include "publish/page_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace publish {
namespace {

constexpr char kFallbackCharset[] = "ISO-8859-1";

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The position of `needle` (lower case) in `text` from `from`, letter case
// ignored; npos if none.
std::size_t FindFolded(std::string_view text, std::string_view needle,
                       std::size_t from = 0) {
  const auto found = std::search(text.begin() + std::min(from, text.size()),
                                 text.end(), needle.begin(), needle.end(),
                                 [](char a, char b) { return Lower(a) == b; });
  return found == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(found - text.begin());
}

// The label after "charset" and "=" in a meta tag's text.
std::string LabelIn(std::string_view tag) {
  for (std::size_t at = FindFolded(tag, "charset"); at != tag.npos;
       at = FindFolded(tag, "charset", at + 1)) {
    std::size_t i = at + 7;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() &&
           (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '"' ||
            tag[i] == '\''))
      ++i;
    std::size_t end = i;
    while (end < tag.size() &&
           (std::isalnum(static_cast<unsigned char>(tag[end])) ||
            std::string_view("-_.:").find(tag[end]) != std::string_view::npos))
      ++end;
    if (end > i) return std::string(tag.substr(i, end - i));
  }
  return {};
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::string ConvertToUtf8(std::string_view bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(
      ucnv_open(charset, &status));
  if (U_FAILURE(status)) return {};
  // At most two UTF-16 units per byte, at most three UTF-8 bytes per unit.
  std::u16string units(bytes.size() * 2 + 1, u'\0');
  const int32_t unit_count = ucnv_toUChars(
      converter.get(), units.data(), static_cast<int32_t>(units.size()),
      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return {};
  std::string out(static_cast<std::size_t>(unit_count) * 3 + 1, '\0');
  int32_t out_size = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &out_size,
                     units.data(), unit_count, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(out_size));
  return out;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(),
                static_cast<int32_t>(bytes.size()), &status);
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

std::string DeclaredCharset(std::string_view html) {
  const std::size_t head_end = FindFolded(html, "</head");
  const std::string_view head = html.substr(0, head_end);
  for (std::size_t at = FindFolded(head, "<meta"); at != head.npos;
       at = FindFolded(head, "<meta", at + 5)) {
    const std::size_t end = head.find('>', at);
    std::string label = LabelIn(head.substr(at, end - at));
    if (!label.empty()) return label;
  }
  return {};
}

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
  if (IsUtf8(bytes)) return std::string(bytes);
  if (!charset.empty()) {
    std::string converted = ConvertToUtf8(bytes, std::string(charset).c_str());
    // A label the converters do not know gives nothing: Latin-1 then.
    if (!converted.empty()) return converted;
  }
  return ConvertToUtf8(bytes, kFallbackCharset);
}

}  // namespace publish
