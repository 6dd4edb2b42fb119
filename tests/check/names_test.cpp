/*
 * Pins down the exact warnings for page and category names that the register or the generated
 * index cannot carry. Each row pairs a name with its full list of messages, so a changed word, an
 * extra message or another order fails it.
 */
#include "check/names.h"

#include <gtest/gtest.h>

namespace check {
namespace {

// The last row expects one message for all five characters, in a fixed order and not the order of
// the name, where "?" comes first.
TEST(NamesTest, PageNames) {
  struct Case {
    const char* name;
    std::vector<std::string> problems;
  } cases[] = {
      {"a.html", {}},
      {"Index.html", {}},  // output/Index.html is not the index page
      {"index.html",
       {"a page named index.html is replaced by the generated index page"}},
      {"a=b.html",
       {"\"=\" in the page name: the register cannot hold it, so the page "
        "never appears on the index"}},
      {"a\r\nb.html",
       {"line break in the page name: the register cannot hold it, so the "
        "page never appears on the index"}},
      {"what? 100%#1 \"x\".html",
       {"space, \"\"\", \"#\", \"?\", \"%\" in the page name: the index links "
        "to the name without URL escaping, so its link breaks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageNameProblems(c.name), c.problems);
  }
}

// A name is split at its first "#": "a#b=c" files its pages under "a", and "b=c" moves into the
// titles. The "=" after the "#" adds no second message.
TEST(NamesTest, CategoryNames) {
  struct Case {
    const char* name;
    std::vector<std::string> problems;
  } cases[] = {
      {"News and notes", {}},
      {"C#",
       {"\"#\" in the category name: the index lists its pages under \"C\", "
        "with titles that begin \"#\""}},
      {"a#b=c",
       {"\"#\" in the category name: the index lists its pages under \"a\", "
        "with titles that begin \"b=c#\""}},
      {"x=y",
       {"\"=\" in the category name: the index gives each of its pages a "
        "heading of its own, \"x\""}},
      {"two\nlines",
       {"line break in the category name: the register cannot hold it, so "
        "its pages drop off the index after the next build"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CategoryNameProblems(c.name), c.problems);
  }
}

}  // namespace
}  // namespace check
