#include "console/folded_name_set.h"

#include <string>

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(FoldedNameSetTest, NamesThatFoldAlikeAreOneName) {
  struct Step {
    const char* name;
    bool added;
  } steps[] = {
      {"a.html", true},
      {"A.HTML", false},
      {"a.htm", true},
      {"b.html", true},
      {"caf\xC3\xA9.html", true},
      {"CAF\xC3\x89.html", false},  // É folds to é
      {"a=b.html", true},
      {"A=B.HTML", false},
      {"\xFF.html", true},  // not UTF-8: compared as it is
  };
  FoldedNameSet set;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.added, set.Insert(step.name));
  }
  EXPECT_EQ(6u, set.size());
}

// The table grows many times over; every name must stay found.
TEST(FoldedNameSetTest, ManyNamesStayFoundAsTheTableGrows) {
  FoldedNameSet set;
  constexpr int kNames = 20000;
  for (int i = 0; i < kNames; ++i) {
    ASSERT_TRUE(set.Insert("page" + std::to_string(i) + ".html")) << i;
  }
  for (int i = 0; i < kNames; ++i) {
    ASSERT_FALSE(set.Insert("PAGE" + std::to_string(i) + ".HTML")) << i;
  }
  EXPECT_EQ(static_cast<std::size_t>(kNames), set.size());
}

}  // namespace
}  // namespace console
