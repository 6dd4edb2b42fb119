#include "site/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace site {
namespace {

TEST(ListingTest, MatchesPattern) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"a.htm", "*.htm?", true},
      {"a.html", "*.htm?", true},
      {"A.HTML", "*.htm?", true},
      {"a.HtM", "*.htm?", true},
      {"a.htmx", "*.htm?", true},
      {"a.htmlx", "*.htm?", false},
      {"a.txt", "*.htm?", false},
      {"a.ht", "*.htm?", false},
      {"htm", "*.htm?", false},
      {"html", "*.htm?", false},
      {".htm", "*.htm?", true},
      {"a.b.html", "*.htm?", true},
      {"a.html.txt", "*.htm?", false},
      {"a.htm.", "*.htm?", false},
      {"a.htm.html", "*.htm?", true},
      {"", "*.htm?", false},
      {".", "*", true},
      {"..", "*", true},
      {"News", "*", true},
      {"", "*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"ab", "ab??", true},
      {"abc", "a*c*", true},
      {"abcbd", "a*b?", true},
      {"abcbdx", "a*b?", false},
      {"x", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " vs " + c.pattern);
    EXPECT_EQ(c.matches, MatchesPattern(c.name, c.pattern));
  }
}

TEST(ListingTest, PassesMask) {
  constexpr std::uint32_t kFile = kArchive;
  struct Case {
    const char* name;
    std::uint32_t attributes;
    bool input_folder;     // mask 0x10
    bool category_folder;  // mask 0x3F
    bool output_folder;    // mask 0x40
  } cases[] = {
      {"plain file", kFile, true, true, true},
      {"file without archive bit", 0, true, true, true},
      {"read-only file", kFile | kReadOnly, true, true, true},
      {"hidden file", kFile | kHidden, false, true, false},
      {"system file", kFile | kSystem, false, true, false},
      {"volume label", kVolumeLabel, false, true, false},
      {"folder", kFolder, true, true, false},
      {"read-only folder", kFolder | kReadOnly, true, true, false},
      {"hidden folder", kFolder | kHidden, false, true, false},
      {"system folder", kFolder | kSystem, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.input_folder, PassesMask(c.attributes, 0x10));
    EXPECT_EQ(c.category_folder, PassesMask(c.attributes, 0x3F));
    EXPECT_EQ(c.output_folder, PassesMask(c.attributes, 0x40));
  }
}

TEST(ListingTest, SortListingFoldsLettersThenUsesByteOrder) {
  std::vector<ListItem> items;
  for (const char* name :
       {"b", "A", "a", "B", "_x", "Z", "ab", "Aa", "a.html", "..", "."}) {
    items.push_back({name, kArchive});
  }
  items[1].attributes = kFolder;  // attributes travel with their names
  SortListing(items);
  std::vector<std::string> names;
  for (const ListItem& item : items) names.push_back(item.name);
  // Folded, '_' (0x5F) comes before every letter and "Z" after "b".
  EXPECT_EQ((std::vector<std::string>{".", "..", "_x", "A", "a", "a.html", "Aa",
                                      "ab", "B", "b", "Z"}),
            names);
  EXPECT_EQ(kFolder, items[3].attributes);
}

}  // namespace
}  // namespace site
