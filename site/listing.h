#ifndef TARNWELL_SITE_LISTING_H_
#define TARNWELL_SITE_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/file_system.h"

namespace site {

// Folder-listing rules shared by every FileSystem, so that the real one and
// the in-memory one select and order items alike.

// True when `name` matches the wildcard `pattern`, ASCII letter case ignored:
// '*' matches any run of characters, '?' one character, or none at the end of
// the name (so "*.htm?" matches "a.htm" and "a.html" but not "a.htmlx"). "*"
// matches every name, "." and ".." included.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// True when an item with `attributes` is listed under `mask`: an item is
// skipped when it carries any of hidden, system, volume label or folder that
// the mask does not hold. Read-only and archive never cause a skip.
bool PassesMask(std::uint32_t attributes, std::uint32_t mask);

// The longest part of a file's name that its temporary file's name keeps,
// so that the temporary name stays within the system's name limit.
inline constexpr std::size_t kTemporaryBaseMax = 200;
// How many random letters and digits end a temporary file's name.
inline constexpr std::size_t kTemporarySuffixLength = 6;

// The name of the temporary file that a save of the file `name` writes
// first: "." + the last kTemporaryBaseMax characters of `name` + "." +
// `suffix`, so "a.html" gives ".a.html.Xy12Zq".
std::string TemporaryFileName(std::string_view name, std::string_view suffix);

// True when `name` is such a temporary name of a file named like `pattern`:
// a ".", a name matching `pattern`, a ".", and exactly six ASCII letters or
// digits. ".a.html.bak" and ".a.html" are not.
bool IsTemporaryFileName(std::string_view name, std::string_view pattern);

// Sorts items by name with ASCII letters folded to small letters; names
// equal after folding keep byte order ("A" before "a").
void SortListing(std::vector<ListItem>& items);

}  // namespace site

#endif  // TARNWELL_SITE_LISTING_H_
