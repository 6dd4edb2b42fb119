/*
 * Checks a list of "name=value" lines that is read by position or by folded name, and how it is
 * loaded from and saved to files. The table tests build a fresh list for each case, make one
 * change or lookup and compare the result with the expected lines or values. Other tests put a
 * single list through many changes and hold it against a plain scan or a parallel vector, because
 * a deletion shifts the positions that lookups by name depend on. The file tests go through a fake
 * file system in which failures can be arranged, and check the error as well as what has to stay
 * unchanged.
 */
#include "site/name_value_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "site/error.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/list_lines.h"

namespace site {
namespace {

using namespace std::string_view_literals;

// A relative path on purpose: the failure tests expect messages with the full form
// "/site/data.txt", while the error's own path stays as passed here.
constexpr char kPath[] = "./data.txt";

// The value of the first line with "=" whose name folds like `name`, found
// by scanning every line: what the index must always agree with.
std::string ScannedValueOf(const NameValueList& list, std::string_view name) {
  // Both sides go through FoldName, so this scan checks how names are found and cannot notice a
  // mistake in the folding itself; FoldNameTest covers that.
  const std::string folded = FoldName(name);
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string_view line = list.LineAt(i);
    const std::size_t equals = line.find('=');
    // A line without "=" has no name to find. Without this skip, a search for the empty name would
    // have to decide about lines such as "plain".
    if (equals == std::string_view::npos) continue;
    // The name ends at the first "=", so "x=y=5" counts as name "x" with value "y=5", and a search
    // for "x=y" matches no line.
    if (FoldName(line.substr(0, equals)) == folded) {
      return std::string(line.substr(equals + 1));
    }
  }
  // A missing name and a stored empty value give the same result here, so a comparison with this
  // function cannot tell them apart; LookupByFoldedName checks HasName for that.
  return {};
}

// Folding of letters beyond ASCII depends on the whole input being valid UTF-8. In "\xC3\x89\xFFZ"
// the first two bytes are a valid letter, yet the stray \xFF keeps them as they are and only "Z"
// becomes "z". The result may also be shorter than the input: the Kelvin sign takes three bytes
// and folds to the single byte "k".
TEST(FoldNameTest, FoldsLettersOfAsciiAndUtf8) {
  struct Case {
    const char* name;
    // Views rather than C strings, so that the last case can carry a NUL byte inside its text; a
    // const char* would end there.
    std::string_view input;
    std::string_view folded;
  } cases[] = {
      {"ASCII letters", "Page.HTML", "page.html"},
      {"ASCII without letters kept", "0-9_[]@`{}~=#", "0-9_[]@`{}~=#"},
      {"empty", "", ""},
      {"Latin-1 letter in UTF-8", "CAF\xC3\x89.html", "caf\xC3\xA9.html"},
      {"Greek", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},
      {"fold shorter than the letter (Kelvin sign)", "\xE2\x84\xAA.html",
       "k.html"},
      {"four-byte letter (Deseret)", "\xF0\x90\x90\x80x", "\xF0\x90\x90\xA8x"},
      {"invalid UTF-8: only ASCII letters fold", "CAF\xC9.HTML",
       "caf\xC9.html"},
      {"invalid UTF-8 after a valid letter", "\xC3\x89\xFFZ", "\xC3\x89\xFFz"},
      {"overlong form is not UTF-8", "A\xC0\xAF", "a\xC0\xAF"},
      {"encoded surrogate is not UTF-8", "A\xED\xA0\x80", "a\xED\xA0\x80"},
      {"truncated sequence", "AB\xC3", "ab\xC3"},
      {"NUL byte kept", "A\0B"sv, "a\0b"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.folded), FoldName(c.input));
  }
}

// A line without "=" reads as an empty name and an empty value, not as a name with nothing behind
// it. Only the first "=" separates, so "a=b=c" gives "a" and "b=c".
TEST(NameValueListTest, PositionalReads) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"a.html=News#First page", "a.html", "News#First page"},
      {"a=b=c", "a", "b=c"},
      {"x.html=", "x.html", ""},
      {"=value", "", "value"},
      {"no separator", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The case stands between two other lines, so a read that is off by one returns "first=1" or
    // "last=2" and fails.
    const NameValueList list = ListOf({"first=1", c.line, "last=2"});
    EXPECT_EQ(c.line, list.LineAt(1));
    EXPECT_EQ(c.name, list.NameAt(1));
    EXPECT_EQ(c.value, list.ValueAt(1));
  }
}

// AddLine returns the position of the new line and does not look for an equal name, unlike
// SetValueOf. With three lines of the folded name "a", the lookup still answers with the first.
TEST(NameValueListTest, AddLineAppendsWhateverItsName) {
  NameValueList list;
  EXPECT_EQ(0u, list.AddLine("a=1"));
  EXPECT_EQ(1u, list.AddLine("A=2"));
  EXPECT_EQ(2u, list.AddLine("a=1"));
  EXPECT_EQ((std::vector<std::string>{"a=1", "A=2", "a=1"}), LinesOf(list));
  EXPECT_EQ("1", list.ValueOf("a"));
}

// Each operation has to report the position it was given and leave the list as it was. SetValueAt
// appears twice because an empty value makes it delete, and that path needs the same bounds check.
TEST(NameValueListTest, PositionOutOfBoundsNamesThePosition) {
  struct Case {
    const char* name;
    std::size_t count;
    std::function<void(NameValueList&)> op;
    const char* message;
  } cases[] = {
      {"LineAt", 3, [](NameValueList& l) { l.LineAt(7); },
       "List index out of bounds (7)"},
      {"NameAt", 3, [](NameValueList& l) { l.NameAt(7); },
       "List index out of bounds (7)"},
      {"DeleteLine", 3, [](NameValueList& l) { l.DeleteLine(7); },
       "List index out of bounds (7)"},
      {"ValueAt", 3, [](NameValueList& l) { l.ValueAt(7); },
       "List index out of bounds (7)"},
      {"SetValueAt", 3, [](NameValueList& l) { l.SetValueAt(7, "v"); },
       "List index out of bounds (7)"},
      {"SetValueAt deleting", 3, [](NameValueList& l) { l.SetValueAt(7, ""); },
       "List index out of bounds (7)"},
      {"one past the end", 3, [](NameValueList& l) { l.LineAt(3); },
       "List index out of bounds (3)"},
      {"empty list", 0, [](NameValueList& l) { l.NameAt(0); },
       "List index out of bounds (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList list;
    // Three lines have the positions 0 to 2, which makes 3 the first invalid one; with a count of
    // 0 even position 0 is out of bounds.
    for (std::size_t i = 0; i < c.count; ++i) list.AddLine("n=v");
    try {
      c.op(list);
      // Reached only when the operation did not throw. It records a failure without leaving the
      // test, so the count below is still checked.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(c.message), e.what());
    }
    EXPECT_EQ(c.count, list.Count());
  }
}

// A lookup takes the first line whose whole name folds like the one asked for. The byte \xE9 alone
// is not valid UTF-8, so "CAF\xE9.HTML" finds "caf\xE9.html" through its ASCII letters, while
// "caf\xC9.html" does not.
TEST(NameValueListTest, LookupByFoldedName) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string_view lookup;
    std::string_view value;
    // Kept apart from the value because "x.html=" has an empty value and still counts as present,
    // which ValueOf alone cannot show.
    bool has_name;
  } cases[] = {
      {"other letter case", {"page.html=News#A"}, "Page.HTML", "News#A", true},
      {"exact name", {"page.html=News#A"}, "page.html", "News#A", true},
      {"other extension", {"page.html=News#A"}, "page.htm", "", false},
      {"prefix of a name", {"page.html=News#A"}, "page", "", false},
      {"UTF-8 letter case", {"caf\xC3\xA9.html=N#C"}, "CAF\xC3\x89.html",
       "N#C", true},
      {"8-bit bytes match exactly", {"caf\xE9.html=L#1"}, "CAF\xE9.HTML",
       "L#1", true},
      {"8-bit bytes of another case differ", {"caf\xE9.html=L#1"},
       "caf\xC9.html", "", false},
      {"line without = is no name", {"page.html", "x=1"}, "page.html", "",
       false},
      {"empty name skips lines without =", {"plain", "", "x=1"}, "", "", false},
      {"empty name finds =value", {"plain", "=v", "x=1"}, "", "v", true},
      {"first of duplicates wins", {"a.html=1", "A.HTML=2"}, "a.HTML", "1",
       true},
      {"empty value counts as a line", {"x.html=", "x.html=News#T"}, "x.html",
       "", true},
      {"value holding =", {"a=b=c"}, "a", "b=c", true},
      {"name holding = never matches", {"a=b=c"}, "a=b", "", false},
      {"empty list", {}, "a", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NameValueList list = ListOf(c.lines);
    EXPECT_EQ(std::string(c.value), list.ValueOf(c.lookup));
    EXPECT_EQ(c.has_name, list.HasName(c.lookup));
  }
}

// SetValueOf changes the first match where it stands and stores the name as passed, so setting
// "Page.html" also rewrites the letter case of "page.html". An empty value means deletion: from
// "a=1", "A=2", "b=3", setting "a" to "" takes out "a=1" only, and "A=2" becomes the first match.
TEST(NameValueListTest, SetValueOf) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* set_name;
    const char* value;
    std::vector<std::string> after;
  } cases[] = {
      {"replaces in place with the name as passed",
       {"a=1", "page.html=Old#Was", "c=3"}, "Page.html", "News#Now",
       {"a=1", "Page.html=News#Now", "c=3"}},
      {"appends when absent", {"a=1"}, "b", "2", {"a=1", "b=2"}},
      {"updates only the first of duplicates", {"d=1", "D=2"}, "d", "9",
       {"d=9", "D=2"}},
      {"skips a line without =", {"page.html", "x=1"}, "page.html", "v",
       {"page.html", "x=1", "page.html=v"}},
      {"replaces an empty value", {"x.html=", "y=1"}, "X.html", "N#T",
       {"X.html=N#T", "y=1"}},
      {"empty value deletes the first match", {"a=1", "A=2", "b=3"}, "a", "",
       {"A=2", "b=3"}},
      {"empty value without a match changes nothing", {"a=1", "plain"},
       "plain", "", {"a=1", "plain"}},
      {"name with = always appends", {"a=b=1"}, "a=b", "2",
       {"a=b=1", "a=b=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList list = ListOf(c.lines);
    list.SetValueOf(c.set_name, c.value);
    EXPECT_EQ(c.after, LinesOf(list));
  }
}

// Stored as "a=b=v", the line reads back with the name "a", so the next call for "a=b" finds
// nothing and appends again. Three calls therefore leave three lines.
TEST(NameValueListTest, NameHoldingEqualsIsNeverFoundAgain) {
  NameValueList list;
  for (int i = 0; i < 3; ++i) list.SetValueOf("a=b", "v");
  ASSERT_EQ(3u, list.Count());
  for (std::size_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ("a=b=v", list.LineAt(i));
    EXPECT_EQ("a", list.NameAt(i));
    EXPECT_EQ("b=v", list.ValueAt(i));
  }
  EXPECT_EQ("", list.ValueOf("a=b"));
  // The same lines are found under "a", the part before the first "=".
  EXPECT_EQ("b=v", list.ValueOf("A"));
}

// Here the stored name stays and everything after its first "=" is replaced: "Page.html=x=y"
// becomes "Page.html=N#T". A line without "=" has an empty name, so "plain" turns into "=v" and
// its old text is lost.
TEST(NameValueListTest, SetValueAt) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t position;
    const char* value;
    std::vector<std::string> after;
  } cases[] = {
      {"keeps the stored name", {"a=1", "Page.html=x=y"}, 1, "N#T",
       {"a=1", "Page.html=N#T"}},
      {"empty value deletes the line", {"a=1", "b=2", "c=3"}, 1, "",
       {"a=1", "c=3"}},
      {"line without = gains the empty name", {"plain", "b=2"}, 0, "v",
       {"=v", "b=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList list = ListOf(c.lines);
    list.SetValueAt(c.position, c.value);
    EXPECT_EQ(c.after, LinesOf(list));
  }
}

TEST(NameValueListTest, EmptyNameGainedBeforeAnIndexedOneIsFoundFirst) {
  NameValueList list = ListOf({"plain", "=second"});
  // This lookup has to come before the change: it settles the answer for the empty name on
  // position 1, and the change then puts an earlier match at position 0. An answer remembered from
  // here would be stale.
  EXPECT_EQ("second", list.ValueOf(""));
  list.SetValueAt(0, "first");
  EXPECT_EQ("first", list.ValueOf(""));
}

// Each step changes the list and then looks one name up; the lookups after
// deletions must see the shifted positions.
TEST(NameValueListTest, LookupsStayRightAcrossChanges) {
  // The steps share one list and depend on their order, so a step added or moved alters what the
  // later ones see. Those with an empty operation look up another name in the state the step
  // before left behind.
  struct Step {
    const char* name;
    std::function<void(NameValueList&)> op;
    const char* lookup;
    const char* value;
  } steps[] = {
      {"start", [](NameValueList&) {}, "a", "1"},
      {"delete the first a", [](NameValueList& l) { l.DeleteLine(0); }, "a",
       "3"},
      {"later line after the delete", [](NameValueList&) {}, "c", "4"},
      {"append another a", [](NameValueList& l) { l.AddLine("a=5"); }, "A",
       "3"},
      {"delete b by an empty value at", [](NameValueList& l) {
         l.SetValueAt(0, "");
       }, "b", ""},
      {"a after the delete at", [](NameValueList&) {}, "a", "3"},
      {"delete A by name", [](NameValueList& l) { l.SetValueOf("A", ""); },
       "a", "5"},
      {"set c in place", [](NameValueList& l) { l.SetValueOf("C", "6"); }, "c",
       "6"},
      {"append b after deletions", [](NameValueList& l) { l.AddLine("b=7"); },
       "b", "7"},
      {"delete the last line", [](NameValueList& l) {
         l.DeleteLine(l.Count() - 1);
       }, "b", ""},
      {"keep only a", [](NameValueList& l) {
         // The predicate reads the list while the removal is under way, so position i must still
         // name the line that stood there before it began. The lines are "C=6" and "a=5" at this
         // point; 0 is dropped and 1 is kept.
         l.RemoveUnless([&](std::size_t i) { return l.NameAt(i) == "a"; });
       }, "a", "5"},
      {"c gone with the rest", [](NameValueList&) {}, "c", ""},
      {"new c after the removal", [](NameValueList& l) {
         l.SetValueOf("c", "8");
       }, "c", "8"},
  };
  NameValueList list = ListOf({"a=1", "b=2", "A=3", "c=4"});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op(list);
    EXPECT_EQ(s.value, list.ValueOf(s.lookup));
  }
  EXPECT_EQ((std::vector<std::string>{"a=5", "c=8"}), LinesOf(list));
}

// A long mixed run of changes, each followed by lookups of every name
// compared with a plain scan of the lines.
TEST(NameValueListTest, IndexAgreesWithAScanThroughoutMixedChanges) {
  // The pairs "a"/"A" and "b"/"B" fold together and so produce duplicates, "" produces lines with
  // an empty name or none, and "x=y" produces lines whose name is only "x".
  const char* const names[] = {"a", "A", "b", "B", "c", "", "x=y"};
  NameValueList list;
  // A fixed start value makes each run draw the same changes, so a failing round can be repeated.
  // Adding or reordering a draw changes everything after it.
  unsigned state = 12345;
  auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper ones are used. The
    // shift leaves values up to 65535, more than enough for a list that grows by at most one line
    // a round. The bound must not be 0.
    return (state >> 16) % bound;
  };
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const std::string name = names[next(7)];
    // About a quarter of the values are empty, which turns the two setters into deletions and
    // keeps the list from only growing.
    const std::string value = next(4) == 0 ? "" : std::to_string(round);
    switch (next(6)) {
      case 0:
        list.AddLine(name + "=" + value);
        break;
      case 1:
        list.AddLine(name);  // no "=" unless the name holds one
        break;
      case 2:
        list.SetValueOf(name, value);
        break;
      case 3:
        // The count is tested first because an empty list has no position to pick and would make
        // next divide by zero.
        if (list.Count() > 0) list.SetValueAt(next(list.Count()), value);
        break;
      case 4:
        if (list.Count() > 0) list.DeleteLine(next(list.Count()));
        break;
      case 5:
        // Drawn in roughly one round of sixty, since each removal takes out about a third of the
        // lines and the list needs time to grow again.
        if (next(10) == 0) {
          list.RemoveUnless([](std::size_t i) { return i % 3 != 1; });
        }
        break;
    }
    // Every name is probed after every round, not just the changed one, because a deletion can
    // move the first match of any other name. The assertion ends the run at the first difference,
    // with the round in the trace.
    for (const char* probe : names) {
      ASSERT_EQ(ScannedValueOf(list, probe), list.ValueOf(probe)) << probe;
    }
  }
}

// Enough lines and changes that the bytes fill many chunks, a line needs a
// chunk of its own, and unused bytes are packed away again and again: every
// line keeps its text and every lookup its answer.
TEST(NameValueListTest, LinesStayWholeAcrossChunksAndPacking) {
  NameValueList list;
  // Mirrors the list: each change below is made to both, in the same order, and the two are
  // compared after every round.
  std::vector<std::string> expected;
  const std::string long_value(100 * 1024, 'v');
  for (int i = 0; i < 6000; ++i) {
    const std::string line = "page" + std::to_string(i) + ".html=News#" +
                             std::string(static_cast<std::size_t>(i % 50), 't');
    list.AddLine(line);
    expected.push_back(line);
    // The long line enters at position 3001 and stands at 3001, 2571 and 2203 when the three
    // rounds begin. These are odd and the loop below rewrites even positions, so it survives with
    // its first text and is moved along by the deletions.
    if (i == 3000) {
      list.AddLine("long=" + long_value);
      expected.push_back("long=" + long_value);
    }
  }
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < expected.size(); i += 2) {
      const std::string name = expected[i].substr(0, expected[i].find('='));
      // Each name once in capitals: the line takes the name as passed.
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(c));
      const std::string value = "Notes#" + std::to_string(round) + "-" + name;
      // The list is changed by name but the mirror by position, which agrees only because no two
      // lines share a folded name. In round 1 the capitals have to find the old line and then
      // replace its name.
      list.SetValueOf(round == 1 ? upper : name, value);
      expected[i] = (round == 1 ? upper : name) + "=" + value;
    }
    list.DeleteLine(round);
    expected.erase(expected.begin() + round);
    // The predicate gets positions as they were before this removal, which is why the loop below
    // applies the same test to the old positions of the mirror.
    list.RemoveUnless([](std::size_t i) { return i % 7 != 3; });
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i % 7 != 3) kept.push_back(expected[i]);
    }
    expected = kept;
    ASSERT_EQ(expected, LinesOf(list)) << "round " << round;
  }
  for (const std::string& line : expected) {
    const std::string name = line.substr(0, line.find('='));
    ASSERT_EQ(line.substr(line.find('=') + 1), list.ValueOf(name)) << name;
  }
}

class NameValueListFileTest : public testing::Test {
 protected:
  // Each test gets its own fixture and so its own file system, but the cases inside a test share
  // it; adding kPath again has to replace the contents of the case before.
  FakeFileSystem fs_;
};

// CR LF ends one line, while a lone CR or LF ends a line too, so "a=1\n\rb=2" has an empty line
// between its entries. A NUL ends the reading altogether: of "b=2\0c\r\nd=4", "b=2" is kept and
// both "c" and "d=4" are dropped. A NUL at a line start adds no empty line.
TEST_F(NameValueListFileTest, LoadFromEndsLinesAtCrLfLfAndCr) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a=1\r\nb=2\r\n"sv, {"a=1", "b=2"}},
      {"LF alone", "a=1\nb=2\n"sv, {"a=1", "b=2"}},
      {"CR alone", "a=1\rb=2\r"sv, {"a=1", "b=2"}},
      {"mixed line ends", "a\r\nb\nc\rd"sv, {"a", "b", "c", "d"}},
      {"LF CR ends two lines", "a=1\n\rb=2\r\n"sv, {"a=1", "", "b=2"}},
      {"CR CR ends two lines", "a\r\rb"sv, {"a", "", "b"}},
      {"no final line end", "a=1\r\nb=2"sv, {"a=1", "b=2"}},
      {"final line end adds no line", "a=1\n"sv, {"a=1"}},
      {"empty line kept", "a=1\r\n\r\nb=2\r\n"sv, {"a=1", "", "b=2"}},
      {"only a line end", "\r\n"sv, {""}},
      {"NUL cuts its line and the rest", "a=1\r\nb=2\0c\r\nd=4\r\n"sv,
       {"a=1", "b=2"}},
      {"NUL at a line start", "a=1\r\n\0b=2"sv, {"a=1"}},
      {"NUL first", "\0a=1"sv, {}},
      {"empty file", ""sv, {}},
      {"8-bit bytes and = kept", "caf\xE9=x=y \t\r\n"sv, {"caf\xE9=x=y \t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.AddFile(kPath, std::string(c.bytes));
    // The list starts with a line of its own, to show that loading replaces the lines and that
    // lookups forget them too.
    NameValueList list = ListOf({"old=1"});
    list.LoadFrom(fs_, kPath);
    EXPECT_EQ(c.lines, LinesOf(list));
    EXPECT_EQ("", list.ValueOf("old"));
  }
}

TEST_F(NameValueListFileTest, LookupsAfterLoadSeeTheLoadedLines) {
  fs_.AddFile(kPath, "plain\r\nPage.html=N#1\r\npage.HTML=N#2\r\n");
  NameValueList list = ListOf({"page.html=old"});
  list.LoadFrom(fs_, kPath);
  EXPECT_EQ("N#1", list.ValueOf("page.html"));
  // The load brought in two names that fold alike. Only the first is updated and takes the new
  // letter case; "page.HTML" keeps its value.
  list.SetValueOf("PAGE.html", "N#3");
  EXPECT_EQ((std::vector<std::string>{"plain", "PAGE.html=N#3",
                                      "page.HTML=N#2"}),
            LinesOf(list));
}

// A break inside a line is written unchanged, so saving "a=x\ny\rz" and loading it again would
// give three lines. Whoever adds lines has to keep breaks out, as the RecordPage tests expect for
// titles.
TEST_F(NameValueListFileTest, SaveToWritesEveryLineWithCrLf) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string_view bytes;
  } cases[] = {
      {"two entries, 51 bytes",
       {"a.html=News#First page", "b.htm=Notes#Shopping list"},
       "a.html=News#First page\r\nb.htm=Notes#Shopping list\r\n"sv},
      {"empty list, empty file", {}, ""sv},
      {"empty line", {"a=1", "", "b=2"}, "a=1\r\n\r\nb=2\r\n"sv},
      {"line breaks inside a line written as they are", {"a=x\ny\rz"},
       "a=x\ny\rz\r\n"sv},
      {"8-bit bytes and NUL", {std::string("\xE9\0=1", 4)},
       "\xE9\0=1\r\n"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Longer than some of the results, so leftover old bytes would show if saving did not replace
    // the whole file.
    fs_.AddFile(kPath, "old contents\r\n");
    ListOf(c.lines).SaveTo(fs_, kPath);
    EXPECT_EQ(std::string(c.bytes), fs_.Contents(kPath));
  }
}

TEST_F(NameValueListFileTest, SaveAfterLoadWritesCrLfLineEnds) {
  fs_.AddFile(kPath, "a=1\nb=2\rc=3");
  NameValueList list;
  list.LoadFrom(fs_, kPath);
  list.SaveTo(fs_, "./copy.txt");
  EXPECT_EQ("a=1\r\nb=2\r\nc=3\r\n", fs_.Contents("./copy.txt"));
}

TEST_F(NameValueListFileTest, LoadFromFailureNamesTheFullPath) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> arrange;
    const char* message;
    int code;
  } cases[] = {
      {"file held by another program",
       [](FakeFileSystem& fs) {
         fs.AddFile(kPath, "a=1\r\n");
         // The reason ends in a full stop, a space and a line end, all of which the expected
         // message leaves out.
         fs.FailReads(kPath, Error("I/O error 32", 32, kPath,
                                   "The process cannot access the file. \r\n"));
       },
       "Cannot open file \"/site/data.txt\". The process cannot access the "
       "file",
       32},
      {"missing file",
       [](FakeFileSystem&) {},
       "Cannot open file \"/site/data.txt\". No such file or directory", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file system for each case, so that a failure arranged for one does not reach the next.
    FakeFileSystem fs;
    c.arrange(fs);
    NameValueList list = ListOf({"kept=1"});
    try {
      list.LoadFrom(fs, kPath);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(c.message), e.what());
      EXPECT_EQ(c.code, e.code());
      EXPECT_EQ(kPath, e.path());
    }
    // A load that fails must leave the old lines in place, so the list may only be replaced once
    // the bytes have been read.
    EXPECT_EQ((std::vector<std::string>{"kept=1"}), LinesOf(list));
  }
}

// The step at which writing fails decides the message: a refused open names the file and the
// reason, a failed transfer gives just "Stream write error". Trailing full stops of the reason are
// dropped here as well, both of them in "Sharing violation..".
TEST_F(NameValueListFileTest, SaveToFailures) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> arrange;
    const char* message;
  } cases[] = {
      {"read-only file",
       [](FakeFileSystem& fs) { fs.SetReadOnly(kPath); },
       "Cannot create file \"/site/data.txt\". Permission denied"},
      {"refused open",
       [](FakeFileSystem& fs) {
         fs.FailWrites(kPath, Error("I/O error 32", 32, kPath,
                                    "Sharing violation..",
                                    Error::Step::kOpen));
       },
       "Cannot create file \"/site/data.txt\". Sharing violation"},
      {"short write",
       [](FakeFileSystem& fs) {
         fs.FailWrites(kPath, Error("I/O error 28", 28, kPath,
                                    "No space left on device",
                                    Error::Step::kTransfer));
       },
       "Stream write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddFile(kPath, "old=1\r\n");
    c.arrange(fs);
    try {
      ListOf({"new=1"}).SaveTo(fs, kPath);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(c.message), e.what());
    }
    // The old contents must survive even the write that fails halfway, not only the refused open.
    EXPECT_EQ("old=1\r\n", fs.Contents(kPath));
  }
}

}  // namespace
}  // namespace site
