#ifndef TARNWELL_PUBLISH_PAGE_TEXT_H_
#define TARNWELL_PUBLISH_PAGE_TEXT_H_

// A page's own bytes (its title, as the index shows it) as UTF-8 text for
// the sitemap and the feed, which are UTF-8 whatever the pages are.

#include <string>
#include <string_view>

namespace publish {

// True when `bytes` are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// The charset label a page declares in a <meta charset> or in the content
// of a <meta http-equiv="Content-Type"> in its head ("Shift_JIS"), read as
// browsers prescan a page: comments and other attributes do not count;
// empty when it declares none.
std::string DeclaredCharset(std::string_view html);

// `bytes` as UTF-8: as they are when they already are UTF-8, otherwise
// converted from `charset` as browsers read its label (the Latin-1 labels
// and none at all as windows-1252, "euc-kr" as windows-949, ...). A byte
// the charset has no character for becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace publish

#endif  // TARNWELL_PUBLISH_PAGE_TEXT_H_
