/*
 * Checks the parts of a conditional request: HTTP dates written and read, the decision whether the
 * client's copy is still good, and the entity tag made from a file's stat data. IsNotModified
 * weighs the client's tag and date against the file's, so it relies on tags that change with the
 * file and on dates that are never misread.
 */
#include "preview/conditional.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace preview {
namespace {

constexpr std::time_t kModified = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(HttpDateTest, FormatsTheCurrentFormAndReadsAllThree) {
  EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", FormatHttpDate(kModified));
  EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", FormatHttpDate(0));
  struct Case {
    const char* text;
    // Zero is a valid time, 1 January 1970, so a text that cannot be read needs a value outside
    // time_t.
    std::optional<std::time_t> time;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kModified},
      {"Mon, 29 Feb 2016 23:59:59 GMT", 1456790399},
      // The two obsolete forms a server must still read.
      {"Sunday, 06-Nov-94 08:49:37 GMT", kModified},
      {"Sun Nov  6 08:49:37 1994", kModified},
      {"Monday, 29-Feb-16 23:59:59 GMT", 1456790399},
      {"Mon Feb 29 23:59:59 2016", 1456790399},
      {"Sunday, 06-Nov-94 08:49:37 UTC", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nox 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"Sun, x6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.time, ParseHttpDate(c.text));
  }
}

// A tag sent by the client decides alone, and the date counts only without one. The date matches
// when the file is not newer than it: for a file of 08:49:37, the dates :37 and :38 give true and
// :36 gives false. An unreadable date counts as no condition, so the file is sent.
TEST(IsNotModifiedTest, DecidesByEntityTagFirstThenByDate) {
  const std::string tag = "\"1-2-3.4\"";
  struct Case {
    const char* name;
    const char* if_none_match;
    const char* if_modified_since;
    bool not_modified;
  } cases[] = {
      {"no condition", "", "", false},
      {"same tag", "\"1-2-3.4\"", "", true},
      {"weak form of the same tag", "W/\"1-2-3.4\"", "", true},
      {"the tag in a list", "\"x\", \"1-2-3.4\"", "", true},
      {"any tag", "*", "", true},
      {"another tag", "\"1-2-3.5\"", "", false},
      {"a tag that decides against a matching date", "\"x\"",
       "Sun, 06 Nov 1994 08:49:37 GMT", false},
      {"same date", "", "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"a later date", "", "Sun, 06 Nov 1994 08:49:38 GMT", true},
      {"an earlier date", "", "Sun, 06 Nov 1994 08:49:36 GMT", false},
      {"a date that cannot be read", "", "yesterday", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.not_modified, IsNotModified(c.if_none_match,
                                            c.if_modified_since, tag,
                                            kModified));
  }
}

TEST(EntityTagTest, ChangesWithSizeTimeAndIdentity) {
  // Zeroed, so that the copies below differ from it in the one field each of them changes.
  struct stat base = {};
  base.st_ino = 7;
  base.st_size = 4096;
  base.st_mtim.tv_sec = kModified;
  base.st_mtim.tv_nsec = 5;
  const std::string tag = EntityTag(base);
  EXPECT_EQ('"', tag.front());
  EXPECT_EQ('"', tag.back());
  struct stat changed[4] = {base, base, base, base};
  changed[0].st_ino = 8;
  changed[1].st_size = 4097;
  changed[2].st_mtim.tv_sec += 1;
  // Two saves within one second share their Last-Modified date; the nanoseconds still give them
  // different tags.
  changed[3].st_mtim.tv_nsec = 6;
  for (const struct stat& info : changed) EXPECT_NE(tag, EntityTag(info));
}

}  // namespace
}  // namespace preview
