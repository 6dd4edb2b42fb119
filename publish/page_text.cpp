#include "publish/page_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace publish {
namespace {

// What browsers read a page as when it declares nothing, and what they
// read the Latin-1 labels as.
constexpr char kFallbackCharset[] = "windows-1252";

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = Lower(c);
  return folded;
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

// The charset of a Content-Type's text, as browsers take it from a meta
// element's content: after "charset", spaces, "=" and spaces, a quoted
// label or one up to a space or ";".
std::string CharsetInContent(std::string_view content) {
  for (std::size_t at = FindFolded(content, "charset"); at != content.npos;
       at = FindFolded(content, "charset", at + 1)) {
    std::size_t i = at + 7;
    while (i < content.size() && IsSpace(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') continue;
    ++i;
    while (i < content.size() && IsSpace(content[i])) ++i;
    if (i >= content.size()) return {};
    if (content[i] == '"' || content[i] == '\'') {
      const std::size_t close = content.find(content[i], i + 1);
      if (close == content.npos) return {};
      return std::string(content.substr(i + 1, close - i - 1));
    }
    std::size_t end = i;
    while (end < content.size() && !IsSpace(content[end]) &&
           content[end] != ';') {
      ++end;
    }
    return std::string(content.substr(i, end - i));
  }
  return {};
}

// The attributes of the tag whose name ends at `at`, as browsers' prescan
// reads them; `at` ends past the tag.
std::vector<std::pair<std::string, std::string>> ReadAttributes(
    std::string_view html, std::size_t& at) {
  std::vector<std::pair<std::string, std::string>> attributes;
  while (at < html.size()) {
    while (at < html.size() && (IsSpace(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size() || html[at] == '>') break;
    std::string name;
    while (at < html.size() && !IsSpace(html[at]) && html[at] != '=' &&
           html[at] != '>' && (name.empty() || html[at] != '/')) {
      name += Lower(html[at++]);
    }
    while (at < html.size() && IsSpace(html[at])) ++at;
    std::string value;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && IsSpace(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        const char quote = html[at++];
        const std::size_t close = html.find(quote, at);
        value = html.substr(at, close - at);
        at = close == html.npos ? html.size() : close + 1;
      } else {
        while (at < html.size() && !IsSpace(html[at]) && html[at] != '>') {
          value += html[at++];
        }
      }
    }
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return attributes;
}

// The charset a <meta> declares: its charset attribute, or the content of
// one with http-equiv="content-type"; "" for none.
std::string MetaCharset(
    const std::vector<std::pair<std::string, std::string>>& attributes) {
  bool pragma = false;
  std::string content;
  for (const auto& [name, value] : attributes) {
    if (name == "charset" && !value.empty()) return value;
    if (name == "http-equiv" && Folded(value) == "content-type") pragma = true;
    if (name == "content" && content.empty()) content = value;
  }
  return pragma ? CharsetInContent(content) : std::string();
}

// The converter browsers use for a label (the Encoding Standard's table,
// for the labels ICU reads otherwise); the label itself for the others.
std::string ConverterFor(std::string_view label) {
  std::string key = Folded(label);
  key.erase(0, key.find_first_not_of(" \t\n\r\f"));
  key.erase(key.find_last_not_of(" \t\n\r\f") + 1);
  static const struct {
    const char* label;
    const char* converter;
  } kLabels[] = {
      {"ansi_x3.4-1968", "windows-1252"},
      {"ascii", "windows-1252"},
      {"cp1252", "windows-1252"},
      {"cp819", "windows-1252"},
      {"csisolatin1", "windows-1252"},
      {"ibm819", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"iso-ir-100", "windows-1252"},
      {"iso8859-1", "windows-1252"},
      {"iso88591", "windows-1252"},
      {"iso_8859-1", "windows-1252"},
      {"iso_8859-1:1987", "windows-1252"},
      {"l1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"x-cp1252", "windows-1252"},
      {"x-user-defined", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"iso8859-9", "windows-1254"},
      {"iso88599", "windows-1254"},
      {"iso_8859-9", "windows-1254"},
      {"latin5", "windows-1254"},
      {"l5", "windows-1254"},
      {"csisolatin5", "windows-1254"},
      {"iso-8859-11", "windows-874"},
      {"tis-620", "windows-874"},
      {"dos-874", "windows-874"},
      {"euc-kr", "windows-949"},
      {"ks_c_5601-1987", "windows-949"},
      {"gb2312", "GBK"},
      {"gb_2312", "GBK"},
      {"chinese", "GBK"},
      {"csgb2312", "GBK"},
      {"x-gbk", "GBK"},
      {"shift_jis", "windows-31j"},
      {"sjis", "windows-31j"},
      {"x-sjis", "windows-31j"},
      {"ms_kanji", "windows-31j"},
      {"csshiftjis", "windows-31j"},
      {"windows-31j", "windows-31j"},
      {"big5", "Big5-HKSCS"},
      {"x-x-big5", "Big5-HKSCS"},
      // A page that says UTF-16 in its own bytes is read as UTF-8.
      {"utf-16", "UTF-8"},
      {"utf-16le", "UTF-8"},
      {"utf-16be", "UTF-8"},
  };
  for (const auto& entry : kLabels) {
    if (key == entry.label) return entry.converter;
  }
  return key;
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
  // As browsers prescan a page: comments are skipped, and a <meta> counts
  // by its charset attribute or an http-equiv Content-Type's content.
  const std::string_view head = html.substr(0, FindFolded(html, "</head"));
  std::size_t at = 0;
  while ((at = head.find('<', at)) != head.npos) {
    if (head.substr(at, 4) == "<!--") {
      const std::size_t close = head.find("-->", at + 4);
      if (close == head.npos) break;
      at = close + 3;
      continue;
    }
    const bool meta = FindFolded(head.substr(at, 5), "<meta") == 0 &&
                      at + 5 < head.size() &&
                      (IsSpace(head[at + 5]) || head[at + 5] == '/');
    at += meta ? 5 : 1;
    if (!meta) continue;
    std::string label = MetaCharset(ReadAttributes(head, at));
    if (!label.empty()) return label;
  }
  return {};
}

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
  if (IsUtf8(bytes)) return std::string(bytes);
  if (!charset.empty()) {
    std::string converted = ConvertToUtf8(bytes, ConverterFor(charset).c_str());
    // A label the converters do not know gives nothing: the fallback then.
    if (!converted.empty()) return converted;
  }
  return ConvertToUtf8(bytes, kFallbackCharset);
}

}  // namespace publish
