/*
 * Checks the register of pages, a name-value list whose lines have the form "file=category#title".
 * RecordPage adds or updates the line of one page, PruneRegister drops lines that have no page in
 * the output folder, and IsMovedPage decides from a stored value whether a page has left its
 * former category. The tests follow these calls through the list and its file, since a title must
 * survive saving and loading, and recording must still find entries that pruning has moved. A fake
 * file system also notes which files were looked up, so the tests can check what pruning asks for.
 */
#include "site/page_register.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "site/error.h"
#include "site/name_value_list.h"
#include "site/posix_file_system.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/list_lines.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

using namespace std::string_literals;

// Ends in a slash because file names are appended to it directly.
constexpr char kOutputDir[] = "./output/";
constexpr char kRegisterFile[] = "./data.txt";

// RecordPage looks the file name up as the list does, by folded name and first match, and returns
// the position of the line it wrote. "Page.html" thus replaces "page.html" at 1, while "c.html"
// goes to the end at 2. A name with "=" is stored under its first part, is not found again and so
// gains another line with each call.
TEST(RecordPageTest, UpdatesInPlaceOrAppends) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* file_name;
    const char* category;
    const char* title;
    std::vector<std::string> after;
    std::size_t line;  // where the entry is
  } cases[] = {
      {"other letter case keeps the place",
       {"a.html=A#1", "page.html=Old#Was", "z.html=Z#2"}, "Page.html", "News",
       "Now", {"a.html=A#1", "Page.html=News#Now", "z.html=Z#2"}, 1},
      {"new name goes last", {"a.html=A#1", "b.html=B#2"}, "c.html", "News",
       "T", {"a.html=A#1", "b.html=B#2", "c.html=News#T"}, 2},
      {"first record", {}, "a.html", "News", "First page",
       {"a.html=News#First page"}, 0},
      {"hand-edited empty value is updated, not duplicated",
       {"x.html=", "y.html=Y#1"}, "x.html", "News", "T",
       {"x.html=News#T", "y.html=Y#1"}, 0},
      {"line without = is no entry of that name", {"x.html"}, "x.html",
       "News", "T", {"x.html", "x.html=News#T"}, 1},
      {"value without # is replaced", {"x.html=junk"}, "x.html", "News", "T",
       {"x.html=News#T"}, 0},
      {"only the first of duplicates", {"d.html=A#1", "D.HTML=B#2"}, "d.html",
       "News", "T", {"d.html=News#T", "D.HTML=B#2"}, 0},
      {"other extension is another page", {"p.htm=A#1"}, "p.html", "News",
       "T", {"p.htm=A#1", "p.html=News#T"}, 1},
      {"UTF-8 name in other case", {"caf\xC3\xA9.html=A#1"},
       "CAF\xC3\x89.html", "News", "T", {"CAF\xC3\x89.html=News#T"}, 0},
      {"title holding #", {}, "x.html", "News", "C# notes",
       {"x.html=News#C# notes"}, 0},
      {"name holding = is appended each time", {"a=b.html=News#T"},
       "a=b.html", "News", "T", {"a=b.html=News#T", "a=b.html=News#T"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList reg = ListOf(c.lines);
    EXPECT_EQ(c.line, RecordPage(reg, c.file_name, c.category, c.title));
    EXPECT_EQ(c.after, LinesOf(reg));
  }
}

// The list's file format ends lines at CR and LF and stops at NUL, so none of them may get into a
// line. CR LF counts as one break: "First\r\r\npage" holds a lone CR and a pair and gets two
// spaces, and so does LF CR, which is two breaks. Spaces at the ends are not trimmed.
TEST(RecordPageTest, LineBreaksAndNulsInTheTitleBecomeSpaces) {
  struct Case {
    const char* name;
    // A std::string made from literals with the s suffix, because a plain C string would end at
    // the NUL under test.
    std::string title;
    std::string line;
  } cases[] = {
      {"CR LF", "First\r\npage", "a.html=News#First page"},
      {"lone LF", "First\npage", "a.html=News#First page"},
      {"lone CR", "First\rpage", "a.html=News#First page"},
      {"LF CR is two breaks", "First\n\rpage", "a.html=News#First  page"},
      {"CR CR LF", "First\r\r\npage", "a.html=News#First  page"},
      {"at both ends", "\r\nFirst page\n", "a.html=News# First page "},
      {"other control bytes kept", "First\tpage\x01",
       "a.html=News#First\tpage\x01"},
      {"NUL", "Apple\0pie"s, "a.html=News#Apple pie"},
      {"NUL at both ends and beside a break", "\0Apple\r\n\0pie\0"s,
       "a.html=News# Apple  pie "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList reg;
    RecordPage(reg, "a.html", "News", c.title);
    EXPECT_EQ((std::vector<std::string>{c.line}), LinesOf(reg));
  }
}

// The hand-edited "x.html=" counts as an entry in spite of its empty value, so the first call
// fills it at position 0. The later calls find it there in either letter case, and the last one
// decides both name and value.
TEST(RecordPageTest, RepeatedRebuildsKeepOneEntry) {
  NameValueList reg = ListOf({"x.html=", "y.html=Y#1"});
  RecordPage(reg, "x.html", "News", "T1");
  RecordPage(reg, "X.HTML", "Notes", "T2");
  RecordPage(reg, "x.html", "News", "T3");
  EXPECT_EQ((std::vector<std::string>{"x.html=News#T3", "y.html=Y#1"}),
            LinesOf(reg));
}

class RegisterFileTest : public testing::Test {
 protected:
  FakeFileSystem fs_;
};

TEST_F(RegisterFileTest, TwoPagesGiveThe51ByteFile) {
  NameValueList reg;
  RecordPage(reg, "a.html", "News", "First page");
  RecordPage(reg, "b.htm", "Notes", "Shopping list");
  reg.SaveTo(fs_, kRegisterFile);
  const std::string bytes = fs_.Contents(kRegisterFile);
  EXPECT_EQ("a.html=News#First page\r\nb.htm=Notes#Shopping list\r\n", bytes);
  // The lines have 22 and 25 bytes, each followed by CR LF: 24 + 27 = 51.
  EXPECT_EQ(51u, bytes.size());
}

// A NUL in a title once ended the loaded register there: every later entry
// was lost.
TEST_F(RegisterFileTest, TitleWithLineBreakOrNulLoadsBackAsOneEntry) {
  struct Case {
    const char* name;
    std::string title;
    std::string line;
  } cases[] = {
      {"line break", "Two\r\nlines", "a.html=News#Two lines"},
      {"NUL", "Apple\0pie"s, "a.html=News#Apple pie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameValueList reg;
    RecordPage(reg, "a.html", "News", c.title);
    // The second entry is the real probe: it is lost if the first title still ends the file, and
    // comes back at the wrong position if the title splits into two lines.
    RecordPage(reg, "b.html", "News", "B");
    reg.SaveTo(fs_, kRegisterFile);
    NameValueList loaded;
    loaded.LoadFrom(fs_, kRegisterFile);
    EXPECT_EQ((std::vector<std::string>{c.line, "b.html=News#B"}),
              LinesOf(loaded));
  }
}

// A register file the user cannot write: the save fails and the file keeps
// the entries of the run that wrote it.
TEST(RegisterFileOnDiskTest, ReadOnlyRegisterKeepsItsBytes) {
  TempDir dir;
  const std::string path = dir.path() + "data.txt";
  dir.Write("data.txt", "old.html=News#Old\r\n");
  // Mode 0444 takes away writing but leaves reading, which both the load and the final comparison
  // need.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
  PosixFileSystem fs;
  NameValueList reg;
  reg.LoadFrom(fs, path);
  RecordPage(reg, "new.html", "News", "New");
  try {
    reg.SaveTo(fs, path);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ("Cannot create file \"" + path + "\". Permission denied",
              e.what());
  }
  // The in-memory list already holds "new.html" by now, but none of it may have reached the file.
  EXPECT_EQ("old.html=News#Old\r\n", dir.Read("data.txt"));
}

// An entry stays when its name, the part before the first "=", is a page in the output folder.
// "a=b.html=News#T" is therefore looked up as "a". Empty names, the index page and names with a
// folder in them go even if such a file exists. Each line is judged by itself, so duplicates stay
// or go together.
TEST(PruneRegisterTest, KeepsEntriesWithAnOutputPage) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> output_files;
    std::vector<std::string> after;
  } cases[] = {
      {"missing pages go, order kept",
       {"a.html=A#1", "b.html=B#2", "c.html=C#3", "d.html=D#4"},
       {"a.html", "c.html", "d.html"},
       {"a.html=A#1", "c.html=C#3", "d.html=D#4"}},
      {"adjacent removals skip nothing",
       {"a.html=A#1", "b.html=B#2", "c.html=C#3", "d.html=D#4"},
       {"d.html"},
       {"d.html=D#4"}},
      {"removals at both ends",
       {"a.html=A#1", "b.html=B#2", "c.html=C#3"},
       {"b.html"},
       {"b.html=B#2"}},
      {"nothing left", {"a.html=A#1", "b.html=B#2"}, {}, {}},
      {"empty register", {}, {"a.html"}, {}},
      {"empty names always go, whatever the folder holds",
       {"", "plain", "=value", "a.html=A#1"},
       {"plain", "a.html"},
       {"a.html=A#1"}},
      {"duplicates both stay", {"d.html=A#1", "d.html=B#2"}, {"d.html"},
       {"d.html=A#1", "d.html=B#2"}},
      {"name holding = is looked up by its first part",
       {"a=b.html=News#T", "a=x"}, {"a"}, {"a=b.html=News#T", "a=x"}},
      {"the index page counts as absent",
       {"index.html=News#Home", "a.html=A#1"}, {"index.html", "a.html"},
       {"a.html=A#1"}},
      {"a name with a folder goes, whatever the folder holds",
       {"sub/a.html=S#1", "a.html=A#1"}, {"sub/a.html", "a.html"},
       {"a.html=A#1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    // The folder is added by itself so that it exists even in the cases without output files.
    fs.AddFolder(kOutputDir);
    for (const std::string& file : c.output_files) {
      fs.AddFile(kOutputDir + file, "<html>");
    }
    NameValueList reg = ListOf(c.lines);
    PruneRegister(reg, fs, kOutputDir, "index.html");
    EXPECT_EQ(c.after, LinesOf(reg));
  }
}

// Names that no folder listing gives, such as a hand-edited path out of the
// output folder, are never looked up.
TEST(PruneRegisterTest, AsksOnceForEachPageNameOnly) {
  FakeFileSystem fs;
  fs.AddFile("./output/a.html", "<html>");
  // Cleared after the setup, so that the list holds just the look-ups made by PruneRegister.
  fs.files_looked_up_.clear();
  NameValueList reg = ListOf(
      {"a.html=A#1", "", "plain", "b.html=B#2", "=v", "../../../etc/shadow=S#x",
       ".=D#1", "..=D#2", "/abs=X#1", "index.html=I#1", "a.html=A#2"});
  PruneRegister(reg, fs, kOutputDir, "index.html");
  // Eleven lines lead to three look-ups, in the order of the lines. The duplicate "a.html" is
  // asked for again, and "b.html" is asked for but does not exist, so its line goes.
  EXPECT_EQ((std::vector<std::string>{"./output/a.html", "./output/b.html",
                                      "./output/a.html"}),
            fs.files_looked_up_);
  EXPECT_EQ((std::vector<std::string>{"a.html=A#1", "a.html=A#2"}),
            LinesOf(reg));
}

// The lines of pages the run has just written or found current are kept
// without a second look-up.
TEST(PruneRegisterTest, LinesKnownPresentAreNotAskedFor) {
  // The flags belong to the lines by position and may be fewer than the lines: four flags for five
  // lines leave "d.html" to be looked up. Neither "a.html" nor "c.html" exists in this file
  // system, so only their flags can have kept them.
  FakeFileSystem fs;
  fs.AddFile("./output/b.html", "<html>");
  fs.files_looked_up_.clear();
  NameValueList reg = ListOf({"a.html=A#1", "b.html=B#2", "c.html=C#3",
                              "index.html=I#1", "d.html=D#4"});
  PruneRegister(reg, fs, kOutputDir, "index.html",
                {true, false, true, true});
  EXPECT_EQ((std::vector<std::string>{"./output/b.html", "./output/d.html"}),
            fs.files_looked_up_);
  // The flag does not help "index.html", which is dropped whatever it says.
  EXPECT_EQ((std::vector<std::string>{"a.html=A#1", "b.html=B#2",
                                      "c.html=C#3"}),
            LinesOf(reg));
}

// Being found is not enough: the name must belong to a file, not a folder, and the file must have
// a usable date. "old.html" exists but loses its line for the date alone.
TEST(PruneRegisterTest, FolderOrUndatableFileIsNoOutputPage) {
  FakeFileSystem fs;
  fs.AddFolder("./output/sub.html");
  fs.AddFile("./output/old.html", "<html>");
  fs.SetDate("./output/old.html", 0);  // 1970: no DOS date
  fs.AddFile("./output/ok.html", "<html>");
  NameValueList reg =
      ListOf({"sub.html=S#1", "old.html=O#2", "ok.html=K#3"});
  PruneRegister(reg, fs, kOutputDir, "index.html");
  EXPECT_EQ((std::vector<std::string>{"ok.html=K#3"}), LinesOf(reg));
}

// Pruning moves "d.html" from position 3 to 1. Recording "D.html" must update it there, and
// "a.html", whose line has gone, must be appended instead of being found at its old place.
TEST(PruneRegisterTest, RecordingAfterPruneFindsTheMovedEntries) {
  FakeFileSystem fs;
  fs.AddFile("./output/b.html", "<html>");
  fs.AddFile("./output/d.html", "<html>");
  NameValueList reg =
      ListOf({"a.html=A#1", "b.html=B#2", "c.html=C#3", "d.html=D#4"});
  PruneRegister(reg, fs, kOutputDir, "index.html");
  RecordPage(reg, "D.html", "News", "T");
  RecordPage(reg, "a.html", "News", "Again");
  EXPECT_EQ((std::vector<std::string>{"b.html=B#2", "D.html=News#T",
                                      "a.html=News#Again"}),
            LinesOf(reg));
}

}  // namespace
}  // namespace site

namespace site {
namespace {

// A page counts as moved when its entry names another category and that category no longer holds
// the page. Since "#" may occur in a category, "C##T" can be read as "C" with title "#T" or as
// "C#" with title "T"; the page has not moved if either category still holds it. An entry without
// "#" names no category and is not treated as moved.
TEST(IsMovedPageTest, AnotherCategoryThatNoLongerHoldsThePage) {
  struct Case {
    const char* name;
    const char* value;
    const char* category;
    std::vector<std::string> holding;  // categories that hold the page
    bool moved;
  } cases[] = {
      {"same category", "News#T", "News", {"News"}, false},
      {"same category, title with \"#\"",
       "News#C# notes",
       "News",
       {"News"},
       false},
      {"category gone", "News#T", "Notes", {}, true},
      {"other category still holds one", "News#T", "Notes", {"News"}, false},
      {"category with \"#\" still holds one", "C##T", "D", {"C#"}, false},
      {"read at its first \"#\", a category that holds one",
       "C##T",
       "D",
       {"C"},
       false},
      {"category with \"#\" and no \"C\"", "C##T", "D", {}, true},
      {"a category that begins like this one",
       "Newsletter#T",
       "News",
       {},
       true},
      {"hand-edited entry without \"#\"", "T", "News", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument answers whether a category read from the entry still holds the page.
    // Whole names are compared, so "Newsletter" is not mistaken for "News".
    const bool moved =
        IsMovedPage(c.value, c.category, [&](std::string_view old) {
          return std::find(c.holding.begin(), c.holding.end(), old) !=
                 c.holding.end();
        });
    EXPECT_EQ(moved, c.moved);
  }
}

}  // namespace
}  // namespace site
