/*
 * Checks the two steps that turn the register into the index page. GroupByCategory reads lines of
 * the form file=category#title and gathers list items under each category; ComposeIndex wraps each
 * category in a heading and a list and sets the result between the templates. Both ask a
 * RunControl before each piece of work and return no value once it says to stop. RecordingRun
 * stands in for it here, so the tests can compare the exact order of calls as well as the results.
 */
#include "site/index_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "site/run_control.h"
#include "tests/support/list_lines.h"

namespace site {
namespace {

// Records each call; answers "stopped" from check number `stop_at` (1-based)
// on, or never when it is 0.
class RecordingRun : public RunControl {
 public:
  explicit RecordingRun(int stop_at = 0) : stop_at_(stop_at) {}

  void PumpMessages() override { calls_.push_back("PumpMessages"); }
  // With stop_at 3, checks 1 and 2 answer true and check 3 and later ones false. The call is
  // recorded before the answer, so the check that stops the work appears in calls_ too.
  bool IsRunning() override {
    calls_.push_back("IsRunning");
    ++checks_;
    return stop_at_ == 0 || checks_ < stop_at_;
  }

  std::vector<std::string> calls_;

 private:
  int stop_at_;
  int checks_ = 0;
};

// File and title go in unescaped, and the line break belongs to the item, so items can be joined
// with nothing between them.
std::string Item(const std::string& file, const std::string& title) {
  return "<li><a href=\"" + file + "\">" + title + "</a></li>\r\n";
}

// Categories match without regard to case, and the last spelling names the line: News then news
// gives "news=". A line's name ends at its first '=', so a category "a=b" never finds its own
// earlier line and each page adds another. Such a line reads as name "a" with value "b=...", which
// is why a later category "A" joins it and gives "A=b=" followed by both items.
TEST(GroupByCategoryTest, GathersItemsPerCategory) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> expected;
  } cases[] = {
      {"categories in first-entry order, named as last written",
       {"a.html=News#A", "b.html=Misc#B", "c.html=news#C"},
       {"news=" + Item("a.html", "A") + Item("c.html", "C"),
        "Misc=" + Item("b.html", "B")}},
      {"a title holding # keeps it",
       {"x.html=News#C# notes"},
       {"News=" + Item("x.html", "C# notes")}},
      {"a category holding # splits at the first",
       {"i.html=C##Intro"},
       {"C=" + Item("i.html", "#Intro")}},
      {"a category holding = makes a line per page",
       {"a.html=a=b#T1", "b.html=a=b#T2"},
       {"a=b=" + Item("a.html", "T1"), "a=b=" + Item("b.html", "T2")}},
      {"a later category named like such a line joins it",
       {"a.html=a=b#T1", "c.html=A#T3"},
       {"A=b=" + Item("a.html", "T1") + Item("c.html", "T3")}},
      {"an empty category",
       {"a.html=#T", "b.html=#U"},
       {"=" + Item("a.html", "T") + Item("b.html", "U")}},
      {"a value without # is left out",
       {"a.html=News#A", "x.html=", "y.html=no hash", "b.html=News#B"},
       {"News=" + Item("a.html", "A") + Item("b.html", "B")}},
      {"titles and file names are not escaped",
       {"q\"<.html=N#<b>\"x\"\r\n"},
       {"N=" + Item("q\"<.html", "<b>\"x\"\r\n")}},
      {"empty register", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run;
    const std::optional<NameValueList> categories =
        GroupByCategory(ListOf(c.entries), run);
    // An assertion rather than an expectation, because the next line dereferences the result.
    ASSERT_TRUE(categories.has_value());
    EXPECT_EQ(c.expected, LinesOf(*categories));
  }
}

// The grouping appends to each category without rewriting it; it must still
// give the list that ValueOf and SetValueOf on the category list give.
TEST(GroupByCategoryTest, AgreesWithSetValueOfOnTheList) {
  // The registers mix changes of case, categories holding '=', and empty ones. In the second,
  // "x=y" adds the line "x=y=" with item 1, "X" then joins it as name "x", and the next "x=y"
  // starts a line of its own.
  const std::vector<std::string> registers[] = {
      {"a=News#1", "b=Misc#2", "c=NEWS#3", "d=misc#4", "e=News#5"},
      {"a=x=y#1", "b=X#2", "c=x=y#3", "d=x#4", "e==z#5", "f=#6"},
      {"a=#1", "b==#2", "c=#3", "d=C#D#4", "e=c#5"},
  };
  for (const auto& lines : registers) {
    SCOPED_TRACE(lines.front());
    NameValueList expected;
    for (const std::string& line : lines) {
      const std::size_t eq = line.find('=');
      const std::size_t hash = line.find('#');
      // For "a=x=y#1" eq is 1 and hash is 5, so three characters from position 2 give "x=y". Every
      // line above holds both signs and no '#' in its file name, which this split relies on.
      const std::string category = line.substr(eq + 1, hash - eq - 1);
      // Reads the value so far and sets it again with one item added. Setting it under the new
      // spelling also renames the line, which the grouping has to reproduce.
      expected.SetValueOf(category,
                          expected.ValueOf(category) +
                              Item(line.substr(0, eq), line.substr(hash + 1)));
    }
    RecordingRun run;
    const auto categories = GroupByCategory(ListOf(lines), run);
    ASSERT_TRUE(categories.has_value());
    EXPECT_EQ(LinesOf(expected), LinesOf(*categories));
  }
}

// Each entry costs one pump and one check, made before the entry is handled, and none follow the
// last entry: three entries give six calls. A stop at check 3 records the same six calls but drops
// the two entries already gathered.
TEST(GroupByCategoryTest, ChecksBeforeEachEntryAndStops) {
  const NameValueList entries = ListOf({"a=N#A", "b=N#B", "c=M#C"});
  struct Case {
    const char* name;
    int stop_at;
    bool gives_list;
    std::vector<std::string> calls;
  } cases[] = {
      {"runs through",
       0,
       true,
       {"PumpMessages", "IsRunning", "PumpMessages", "IsRunning",
        "PumpMessages", "IsRunning"}},
      {"stop at the first check", 1, false, {"PumpMessages", "IsRunning"}},
      {"stop at the last check",
       3,
       false,
       {"PumpMessages", "IsRunning", "PumpMessages", "IsRunning",
        "PumpMessages", "IsRunning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(c.stop_at);
    EXPECT_EQ(c.gives_list, GroupByCategory(entries, run).has_value());
    EXPECT_EQ(c.calls, run.calls_);
  }
}

// A category line is split again at its first '=', so "a=b=<li>..." is headed "a" and its list
// starts with the text "b=". The date marker in the header comes out unchanged: it is not replaced
// at this step.
TEST(ComposeIndexTest, PlacesOneBlockPerCategoryBetweenTheTemplates) {
  struct Case {
    const char* name;
    std::vector<std::string> register_lines;
    std::string expected_blocks;
  } cases[] = {
      {"news then Misc",
       {"a.html=News#A", "b.html=Misc#B", "c.html=news#C"},
       "<h3>news</h3>\r\n<ul>\r\n"
       "<li><a href=\"a.html\">A</a></li>\r\n"
       "<li><a href=\"c.html\">C</a></li>\r\n"
       "</ul>\r\n"
       "<h3>Misc</h3>\r\n<ul>\r\n"
       "<li><a href=\"b.html\">B</a></li>\r\n"
       "</ul>\r\n"},
      {"category with = heads its own block by the part before it",
       {"a.html=a=b#T"},
       "<h3>a</h3>\r\n<ul>\r\nb=<li><a href=\"a.html\">T</a></li>\r\n"
       "</ul>\r\n"},
      {"empty register", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run;
    const auto categories = GroupByCategory(ListOf(c.register_lines), run);
    ASSERT_TRUE(categories.has_value());
    // The arguments run header, footer, before, after, while the text runs header, before, blocks,
    // after, footer.
    const std::optional<std::string> index =
        ComposeIndex(*categories, "[header ###date###]", "[footer]", "[before]",
                     "[after]", run);
    // An empty optional never equals a string, so this comparison also fails if no text came back.
    EXPECT_EQ(
        "[header ###date###][before]" + c.expected_blocks + "[after][footer]",
        index);
  }
}

// Each block takes a pump, a check and a further pump once it is done. A stop at the second check
// therefore shows five calls: three for the finished first block, then the pump and the check of
// the second.
TEST(ComposeIndexTest, ChecksBeforeEachBlockAndPumpsAfterIt) {
  const NameValueList categories =
      ListOf({"N=" + Item("a", "A"), "M=" + Item("b", "B")});
  struct Case {
    const char* name;
    int stop_at;
    bool gives_text;
    std::vector<std::string> calls;
  } cases[] = {
      {"runs through",
       0,
       true,
       {"PumpMessages", "IsRunning", "PumpMessages", "PumpMessages",
        "IsRunning", "PumpMessages"}},
      {"stop at the first check", 1, false, {"PumpMessages", "IsRunning"}},
      {"stop at the second check",
       2,
       false,
       {"PumpMessages", "IsRunning", "PumpMessages", "PumpMessages",
        "IsRunning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(c.stop_at);
    EXPECT_EQ(c.gives_text,
              ComposeIndex(categories, "h", "f", "b", "a", run).has_value());
    EXPECT_EQ(c.calls, run.calls_);
  }
}

}  // namespace
}  // namespace site
