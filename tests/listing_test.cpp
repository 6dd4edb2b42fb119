/*
 * Checks the rules for reading a folder: which names match a pattern, which entries pass an
 * attribute mask, in what order they are listed, and how temporary files are named and recognised.
 * The last two belong together, since IsTemporaryFileName must accept what TemporaryFileName makes
 * for a file that matches the same pattern.
 */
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

// Mask 0x10 lets folders through but refuses hidden, system and volume label entries; 0x3F lets
// every row through; 0x40 refuses folders too. The read-only and archive bits change nothing under
// these masks.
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
  // Marks "A", which the sort moves to position 3, where its attribute is checked again.
  items[1].attributes = kFolder;  // attributes travel with their names
  // Names are compared in folded case first and by bytes only on a tie, so "A" comes just before
  // "a", and "a.html" precedes "Aa" because '.' sorts before letters.
  SortListing(items);
  std::vector<std::string> names;
  for (const ListItem& item : items) names.push_back(item.name);
  // Folded, '_' (0x5F) comes before every letter and "Z" after "b".
  EXPECT_EQ((std::vector<std::string>{".", "..", "_x", "A", "a", "a.html", "Aa",
                                      "ab", "B", "b", "Z"}),
            names);
  EXPECT_EQ(kFolder, items[3].attributes);
}

TEST(ListingTest, TemporaryFileNames) {
  // The name has 255 characters. Dropping the first 55 keeps 200, and the two dots and the
  // six-character suffix bring the temporary name to 208.
  const std::string long_name = std::string(250, 'x') + ".html";
  EXPECT_EQ(".a.html.Ab12Cd", TemporaryFileName("a.html", "Ab12Cd"));
  EXPECT_EQ("." + long_name.substr(55) + ".Ab12Cd",
            TemporaryFileName(long_name, "Ab12Cd"))
      << "a long name keeps its end, extension included";
  // A temporary name is a dot, a name matching the pattern, another dot and exactly six letters or
  // digits. The inner name may not be empty, so "..Ab12Cd" is refused even under "*".
  struct Case {
    const char* name;
    const char* pattern;
    bool temporary;
  } cases[] = {
      {".a.html.Ab12Cd", "*.htm?", true},
      {".index.html.000000", "*.htm?", true},
      {".A.HTM.zzzzzz", "*.htm?", true},
      {".data.txt.Qw3Er5", "data.txt", true},
      {".a.html.bak", "*.htm?", false},
      {".a.html.Ab12C", "*.htm?", false},
      {".a.html.Ab12Cd7", "*.htm?", false},
      {".a.html.Ab-2Cd", "*.htm?", false},
      {".a.html.Ab 2Cd", "*.htm?", false},
      {"a.html.Ab12Cd", "*.htm?", false},
      {".a.htmlAb12Cd", "*.htm?", false},
      {"..Ab12Cd", "*", false},
      {".style.css.Ab12Cd", "*.htm?", false},
      {".data.txt.Qw3Er5", "*.htm?", false},
      {".other.txt.Qw3Er5", "data.txt", false},
      {".a.html", "*.htm?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.temporary, IsTemporaryFileName(c.name, c.pattern));
  }
  // Cutting from the front keeps ".html" at the end, so even a shortened name is still recognised
  // by the page pattern.
  EXPECT_TRUE(IsTemporaryFileName(TemporaryFileName(long_name, "Ab12Cd"),
                                  "*.htm?"));
}

}  // namespace
}  // namespace site
