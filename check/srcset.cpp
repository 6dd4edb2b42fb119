/*
 * Splits a srcset by moving one index forward through it; the returned views point into the
 * caller's text, which must outlive them.
 */
#include "check/srcset.h"

#include "check/html_chars.h"

namespace check {

std::vector<std::string_view> SrcsetUrls(std::string_view srcset) {
  std::vector<std::string_view> urls;
  std::size_t i = 0;
  const std::size_t size = srcset.size();
  for (;;) {
    while (i < size && (IsHtmlSpace(srcset[i]) || srcset[i] == ',')) ++i;
    if (i == size) return urls;
    const std::size_t start = i;
    while (i < size && !IsHtmlSpace(srcset[i])) ++i;
    std::string_view url = srcset.substr(start, i - start);
    // A trailing comma ends the candidate: "a.png, b.png 2x" gives "a.png" and then "b.png", while
    // "a.png,b.png" stays one URL.
    if (url.ends_with(',')) {
      while (url.ends_with(',')) url.remove_suffix(1);
    } else {
      bool in_parentheses = false;
      for (; i < size; ++i) {
        const char c = srcset[i];
        if (c == '(') in_parentheses = true;
        if (c == ')') in_parentheses = false;
        if (c == ',' && !in_parentheses) break;
      }
    }
    if (!url.empty()) urls.push_back(url);
  }
}

}  // namespace check
