/*
 * Runs BuildSite on a fake disk with a recording host and compares log lines, host calls and file
 * contents with what is expected. Many tests build once, move the fake clock, change the disk and
 * build again, because a second run decides from file times and the register, ./data.txt, what is
 * stale. The register ties the runs together: a finished run leaves one, a cancelled or failed run
 * normally does not, and a run that finds none cleans the output folder and rebuilds. Tests that
 * must prepare the host before the run fill host_ themselves and call BuildSite directly.
 */
#include "site/build_site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "site/error.h"
#include "site/site_layout.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_site.h"

namespace site {
namespace {

// The fixture's own site serves tests with one scenario. Table tests mostly make a local TestSite
// for each row, so that files, times and failures do not carry over to the next.
struct BuildSiteTest : testing::Test, TestSite {};

TEST_F(BuildSiteTest, FirstRunBuildsEveryPageTheIndexAndTheRegister) {
  AddPage("News", "a.html", "First");
  AddPage("News", "b.htm", "Second");
  AddPage("Notes", "c.html", "Third");
  // Pins the starting point: the run has to create the output folder itself.
  ASSERT_FALSE(fs_.IsFolder("./output/"));

  Build();

  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Adding/updating ./input/News/a.html",
                       "Adding/updating ./input/News/b.htm",
                       "Adding/updating ./input/Notes/c.html",
                       "Finished work @ 10:00:00",
                   }));
  // The header and article texts each end with a line break, while a.html has none after it, so
  // the footer follows on the same line.
  EXPECT_EQ(fs_.Contents("./output/a.html"),
            "header.html\r\narticle.html\r\na.htmlfooter.html\r\n");
  // A register line is the file name, "=", the category, "#" and the title, ended by "\r\n".
  EXPECT_EQ(fs_.Contents("./data.txt"),
            "a.html=News#First\r\nb.htm=News#Second\r\nc.html=Notes#Third\r\n");
  // One heading and list for each category, between the two index templates. The links are bare
  // file names, since the pages of all categories land in the same folder as the index.
  EXPECT_EQ(fs_.Contents("./output/index.html"),
            "header.html\r\nindex-b4.html\r\n"
            "<h3>News</h3>\r\n<ul>\r\n"
            "<li><a href=\"a.html\">First</a></li>\r\n"
            "<li><a href=\"b.htm\">Second</a></li>\r\n"
            "</ul>\r\n"
            "<h3>Notes</h3>\r\n<ul>\r\n"
            "<li><a href=\"c.html\">Third</a></li>\r\n"
            "</ul>\r\n"
            "index-after.html\r\nfooter.html\r\n");
  // A finished run hands the host back at rest: not running, normal cursor, and the caption that
  // offers a new build.
  EXPECT_FALSE(host_->running_);
  EXPECT_FALSE(host_->busy_);
  EXPECT_EQ(host_->caption_, "Build Site");
}

// The exact sequence matters because other tests cancel at a pump by its number: an added or
// dropped PumpMessages shifts those numbers. A pump followed by IsRunning is a point where the run
// can be cancelled; the one after a page and the last one before completion are not.
TEST_F(BuildSiteTest, OnePageMakesTheseHostCallsInThisOrder) {
  AddPage("News", "a.html", "");

  Build();

  EXPECT_EQ(host_->calls_,
            (std::vector<std::string>{
                "SetBusyCursor 1",
                // The input listing: ".", "..", then News.
                "PumpMessages", "IsRunning", "PumpMessages", "IsRunning",
                "PumpMessages", "IsRunning",
                // The category, then its page.
                "PumpMessages", "IsRunning", "PumpMessages", "IsRunning",
                "AddLogLine Adding/updating ./input/News/a.html",
                "AddLogLine ! No TITLE found in ./input/News/a.html",
                "ScrollLogToEnd", "PumpMessages", "ScrollLogToEnd",
                // Grouping one entry, composing one block.
                "PumpMessages", "IsRunning", "PumpMessages", "IsRunning",
                "PumpMessages",
                // Completion.
                "SetButtonCaption Build Site", "SetBusyCursor 0", "TimeText",
                "AddLogLine Finished work @ 10:00:00", "ScrollLogToEnd",
                "EndRun"}));
  // Without a title the page is still listed, under a fixed text in place of the title.
  EXPECT_EQ(fs_.Contents("./data.txt"),
            "a.html=News#(This document has no TITLE section!)\r\n");
}

// Pages are skipped when nothing changed, but the index and the register are saved on every
// finished run, with the same text as before.
TEST_F(BuildSiteTest, SecondRunRebuildsNothingAndWritesIndexAndRegisterAgain) {
  AddPage("News", "a.html", "First");
  Build();
  const std::string index = fs_.Contents("./output/index.html");
  const std::string data = fs_.Contents("./data.txt");
  fs_.Tick(10);
  // Forgets the first run's writes, so the list below is the second run's alone.
  fs_.files_written_.clear();

  Build();

  EXPECT_EQ(Log(),
            (std::vector<std::string>{"No change for ./input/News/a.html",
                                      "Finished work @ 10:00:00"}));
  EXPECT_EQ(fs_.files_written_,
            (std::vector<std::string>{"./output/index.html", "./data.txt"}));
  EXPECT_EQ(fs_.Contents("./output/index.html"), index);
  EXPECT_EQ(fs_.Contents("./data.txt"), data);
}

// File times count nanoseconds, so an offset of 1 in the tables is one nanosecond and kSecond / 3
// a third of a second.
constexpr FileTime kSecond = FakeFileSystem::kSecond;

// A page is rebuilt only when its source is strictly newer than its output page. Equal times count
// as fresh: offset 0 gives "No change", offset 1 gives "Adding/updating".
TEST_F(BuildSiteTest, FreshnessComparesTimesToTheNanosecond) {
  struct Case {
    const char* name;
    FileTime source_offset;  // after the output page was written
    bool rebuilt;
  } cases[] = {
      {"same instant", 0, false},
      {"one nanosecond newer", 1, true},
      {"saved a third of a second after the build", kSecond / 3, true},
      {"one second newer, same two-second step", kSecond, true},
      {"four seconds newer", 4 * kSecond, true},
      {"one nanosecond older", -1, false},
      {"ten seconds older", -10 * kSecond, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "T");
    test.Build();
    // The offset is applied to the time the page really got, so even a row of one nanosecond is
    // exact.
    const FileTime written = test.fs_.TimeOf("./output/a.html");
    test.fs_.SetTime("./input/News/a.html", written + c.source_offset);
    // Goes past the largest offset, four seconds. Otherwise the page written next could still be
    // older than its source, and the third build would rebuild it again.
    test.fs_.Tick(60);
    test.Build();
    EXPECT_EQ(test.Log()[0],
              std::string(c.rebuilt ? "Adding/updating" : "No change for") +
                  " ./input/News/a.html");
    test.Build();  // the page written now is newer than its source
    EXPECT_EQ(test.Log()[0], "No change for ./input/News/a.html");
  }
}

TEST_F(BuildSiteTest, AnEditSavedRightAfterABuildIsPickedUp) {
  AddPage("News", "a.html", "Old");
  Build();
  // The save comes a tenth of a second after the build, close enough that a comparison in whole
  // seconds could miss it.
  fs_.TickNanoseconds(kSecond / 10);
  AddPage("News", "a.html", "New");
  fs_.TickNanoseconds(kSecond / 10);

  Build();

  EXPECT_EQ(Log()[0], "Adding/updating ./input/News/a.html");
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#New\r\n");
}

// Each page is compared with the three page templates as well as with its source, and again only a
// strictly newer one counts. The index templates do not make pages stale, since the index is
// written on every finished run anyway.
TEST_F(BuildSiteTest, ATemplateNewerThanThePagesRebuildsThemAll) {
  struct Case {
    const char* name;
    const char* template_name;
    FileTime offset;  // after the pages were written
    bool rebuilt;
  } cases[] = {
      {"header four seconds newer", "header.html", 4 * kSecond, true},
      {"article four seconds newer", "article.html", 4 * kSecond, true},
      {"footer one nanosecond newer", "footer.html", 1, true},
      {"footer as old as the pages", "footer.html", 0, false},
      {"index template newer", "index-b4.html", 4 * kSecond, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "A");
    test.AddPage("Notes", "b.html", "B");
    test.Build();
    // The time of a.html stands for both pages, which come from the same build.
    const FileTime written = test.fs_.TimeOf("./output/a.html");
    test.fs_.SetTime(std::string("./templates/") + c.template_name,
                     written + c.offset);
    test.fs_.Tick(60);
    test.Build();
    const char* verb = c.rebuilt ? "Adding/updating" : "No change for";
    EXPECT_EQ(test.Log()[0], std::string(verb) + " ./input/News/a.html");
    EXPECT_EQ(test.Log()[1], std::string(verb) + " ./input/Notes/b.html");
  }
}

TEST_F(BuildSiteTest, AnOutputPageDeletedByHandIsRebuilt) {
  AddPage("News", "a.html", "A");
  AddPage("News", "b.html", "B");
  Build();
  // The source is unchanged and old; the missing output page alone makes it stale.
  fs_.Delete("./output/b.html");
  fs_.Tick(10);

  Build();

  EXPECT_EQ(Log()[0], "No change for ./input/News/a.html");
  EXPECT_EQ(Log()[1], "Adding/updating ./input/News/b.html");
  // The entry for a.html is carried over from the old register, as that page was not built in this
  // run.
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\nb.html=News#B\r\n");
}

// The register is pruned by looking for output pages, not for sources. Deleting a source therefore
// changes nothing on the site until its output page is deleted as well.
TEST_F(BuildSiteTest, ADeletedSourceStaysListedUntilItsOutputPageGoes) {
  AddPage("News", "a.html", "A");
  AddPage("News", "b.html", "B");
  Build();
  fs_.Delete("./input/News/b.html");

  Build();
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\nb.html=News#B\r\n");
  EXPECT_NE(fs_.Contents("./output/index.html").find("b.html"),
            std::string::npos);

  // Now the entry has no page behind it, so it drops out of the register and, with it, out of the
  // index.
  fs_.Delete("./output/b.html");
  Build();
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
  EXPECT_EQ(fs_.Contents("./output/index.html").find("b.html"),
            std::string::npos);
}

// Each row cancels at a pump of another stage and expects the run to stop at the check right after
// it. At pump 7, for example, a.html is done and b.html is about to start, so only a.html has been
// written.
TEST_F(BuildSiteTest, ACancelStopsAtEachKindOfCheck) {
  // One category News with a.html and b.html. The pumps of a run, in order:
  // 1-3 input listing (".", "..", News), 4 category News, 5 page a, 6 end of
  // page a, 7 page b, 8 end of page b, 9-10 grouping a and b, 11 the News
  // block, 12 after it.
  struct Case {
    const char* name;
    int pump;
    std::vector<std::string> pages_written;
  } cases[] = {
      {"input listing item", 2, {}},
      {"category folder", 4, {}},
      {"source page", 7, {"./output/a.html"}},
      {"register entry", 10, {"./output/a.html", "./output/b.html"}},
      {"index category", 11, {"./output/a.html", "./output/b.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "A");
    test.AddPage("News", "b.html", "B");
    test.fs_.AddFile("./data.txt", "");  // present: no clean slate this run
    test.host_ = std::make_unique<RecordingHost>();
    // The host is primed before the run starts, which is why BuildSite is called directly below.
    test.host_->CancelAtPump(c.pump);

    BuildSite(*test.host_, test.fs_, [] { return CalendarDate{2024, 3, 5}; });

    // The index is absent from each list, even when the cancel comes while its blocks are
    // composed: it is written only once its text is complete.
    EXPECT_EQ(test.fs_.files_written_, c.pages_written);
    // The register was there at the start. The run takes it away early, so a run that stops
    // halfway leaves none, and that is what makes the next run start over.
    EXPECT_FALSE(test.fs_.Exists("./data.txt"));
    // A cancelled run resets the cursor and stops there, without the caption, time and EndRun
    // calls of a finished one.
    EXPECT_EQ(test.host_->calls_.back(), "SetBusyCursor 0");
    EXPECT_EQ(test.host_->caption_, "Cancel");  // as the cancel left it
    for (const std::string& line : test.host_->log_) {
      EXPECT_EQ(line.find("Finished"), std::string::npos);
    }

    // The next run starts over: it cleans the output folder and rebuilds all.
    test.fs_.Tick(10);
    test.Build();
    // Pages the cancelled run did write are not reused: they have to show up among the removed
    // files before being built again.
    for (const std::string& page : c.pages_written) {
      EXPECT_NE(std::find(test.fs_.files_removed_.begin(),
                          test.fs_.files_removed_.end(), page),
                test.fs_.files_removed_.end())
          << page;
    }
    EXPECT_EQ(test.Log()[0], "Adding/updating ./input/News/a.html");
    EXPECT_EQ(test.Log()[1], "Adding/updating ./input/News/b.html");
    EXPECT_EQ(test.fs_.Contents("./data.txt"),
              "a.html=News#A\r\nb.html=News#B\r\n");
  }
}

// With no register the run cleans the output folder, but only of pages that are visible and can be
// deleted. Of the four files here only old.html goes; style.css is no page.
TEST_F(BuildSiteTest, ReadOnlyAndHiddenOutputPagesSurviveTheCleanSlate) {
  AddPage("News", "a.html", "A");
  fs_.AddFile("./output/old.html", "old");
  fs_.AddFile("./output/locked.html", "locked");
  fs_.SetReadOnly("./output/locked.html");
  fs_.AddFile("./output/.hidden.html", "hidden");
  fs_.AddFile("./output/style.css", "css");

  Build();

  EXPECT_FALSE(fs_.Exists("./output/old.html"));
  EXPECT_EQ(fs_.Contents("./output/locked.html"), "locked");
  EXPECT_EQ(fs_.Contents("./output/.hidden.html"), "hidden");
  EXPECT_EQ(fs_.Contents("./output/style.css"), "css");
  // The pages that survived have no entry: cleaning forgets them, and only built pages are added.
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
}

// A clean slate leaves nothing to look up in the output folder but what it
// could not delete, and pruning trusts what the page pass saw: each output
// page is looked up at most once a run. (The index page is looked up once
// too, to tell whether its text changed.)
TEST_F(BuildSiteTest, EachOutputPageIsLookedUpAtMostOnce) {
  AddPage("News", "a.html", "A");
  AddPage("News", "b.html", "B");
  AddPage("Notes", "a.html", "Other A");  // its output page is News's
  // Makes the output page added next newer than its source, so that it passes for up to date.
  fs_.Tick(10);
  fs_.AddFile("./output/b.html", "locked");
  fs_.SetReadOnly("./output/b.html");
  // Returns the lookups of output pages since the last call and empties the list, so each call
  // covers one build.
  const auto output_look_ups = [this] {
    std::vector<std::string> paths;
    for (const std::string& path : fs_.files_looked_up_) {
      // The index, sitemap and feed are looked up once a build, not a page.
      if (path.starts_with("./output/") && path != "./output/index.html" &&
          path != "./output/sitemap.xml" && path != "./output/feed.xml") {
        paths.push_back(path);
      }
    }
    fs_.files_looked_up_.clear();
    return paths;
  };

  Build();
  // b.html was never built, but the locked copy is newer than its source. Notes/a.html finds the
  // page News has just written, which is no older than its own source.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Adding/updating ./input/News/a.html",
                       "No change for ./input/News/b.html",
                       "No change for ./input/Notes/a.html",
                       "Finished work @ 10:00:00",
                   }));
  // News/a.html needs no lookup, because its page cannot exist after the cleaning. The two lookups
  // are for News/b.html and then Notes/a.html.
  EXPECT_EQ(output_look_ups(),
            (std::vector<std::string>{"./output/b.html", "./output/a.html"}));

  fs_.Tick(10);
  Build();
  // Without a cleaning each source page asks once, in build order. Two sources share a.html, so it
  // is listed twice.
  EXPECT_EQ(output_look_ups(),
            (std::vector<std::string>{"./output/a.html", "./output/b.html",
                                      "./output/a.html"}));
  // b.html has no entry although its page exists: it was not built in either run, so nothing ever
  // recorded it.
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
}

// The register splits a line at its first "=": the entry of a page whose
// name holds one names another file, which pruning finds missing.
TEST_F(BuildSiteTest, APageNameHoldingAnEqualsSignLeavesNoEntry) {
  AddPage("News", "a=b.html", "AB");
  AddPage("News", "c.html", "C");

  Build();

  // The page itself is built as usual; rfind with position 0 tests for a prefix. Only its register
  // line, "a=b.html=News#AB", goes wrong: it reads as a file "a", and there is no ./output/a.
  EXPECT_EQ(fs_.Contents("./output/a=b.html").rfind("header.html", 0), 0u);
  EXPECT_EQ(fs_.Contents("./data.txt"), "c.html=News#C\r\n");
}

// The source is built like another page and then overwritten by the index, which has the same
// output name. The log warns of it, and the register leaves the entry out so that the index does
// not link to itself.
TEST_F(BuildSiteTest, ASourceNamedIndexIsReplacedByTheIndexPage) {
  AddPage("News", "index.html", "Home");
  AddPage("News", "a.html", "A");

  Build();

  EXPECT_EQ(Log()[0], "Adding/updating ./input/News/a.html");
  EXPECT_EQ(Log()[1], "Adding/updating ./input/News/index.html");
  EXPECT_EQ(Log()[2], "! ./input/News/index.html is replaced by the index page");
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
  EXPECT_EQ(fs_.Contents("./output/index.html").rfind("header.html", 0), 0u);
}

// The first category in order wins. Beta's source is no newer than the page just written from
// Alpha's, so Beta counts as up to date and gets no entry.
TEST_F(BuildSiteTest, TwoCategoriesShareAnOutputPageOfTheSameName) {
  AddPage("Alpha", "a.html", "From Alpha");
  AddPage("Beta", "a.html", "From Beta");

  Build();
  EXPECT_EQ(Log()[0], "Adding/updating ./input/Alpha/a.html");
  EXPECT_EQ(Log()[1], "No change for ./input/Beta/a.html");
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=Alpha#From Alpha\r\n");

  fs_.Tick(10);
  AddPage("Beta", "a.html", "From Beta");  // saved again, now the newer one
  fs_.Tick(10);
  Build();
  EXPECT_EQ(Log()[0], "No change for ./input/Alpha/a.html");
  EXPECT_EQ(Log()[1], "Adding/updating ./input/Beta/a.html");
  // An output name has one entry, so Beta's replaces Alpha's.
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=Beta#From Beta\r\n");
}

// A page moved to another category keeps its modification time, as `mv`
// does: only the register tells that it moved.
TEST_F(BuildSiteTest, APageMovedToAnotherCategoryIsRebuiltUnderIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> pages;  // category, name
    // Without a page name this moves the whole folder.
    const char* from;  // a category folder, or a page below input/
    const char* to;
    std::vector<std::string> log;
    const char* data;
  } cases[] = {
      {"category folder renamed",
       {{"News", "a.html"}, {"News", "b.html"}},
       "News",
       "Updates",
       {"Adding/updating ./input/Updates/a.html",
        "Adding/updating ./input/Updates/b.html"},
       "a.html=Updates#T\r\nb.html=Updates#T\r\n"},
      {"one page moved",
       {{"News", "a.html"}, {"Notes", "b.html"}},
       "News/a.html",
       "Notes/a.html",
       {"Adding/updating ./input/Notes/a.html",
        "No change for ./input/Notes/b.html"},
       "a.html=Notes#T\r\nb.html=Notes#T\r\n"},
      {"moved out of a category named with \"#\"",
       {{"C#", "a.html"}},
       "C#/a.html",
       "News/a.html",
       {"Adding/updating ./input/News/a.html"},
       "a.html=News#T\r\n"},
      // The register's "C##T" read at its first "#" names the category
      // "C": each "#" is tried before the page counts as moved.
      {"a second page of its name in a category named with \"#\"",
       {{"C#", "a.html"}, {"D", "a.html"}},
       "D/a.html",
       "E/a.html",
       {"No change for ./input/C#/a.html", "No change for ./input/E/a.html"},
       "a.html=C##T\r\n"},
      // The register holds X.html under B, which still holds it.
      {"a second page of its name, letter case apart",
       {{"A", "x.html"}, {"A", "y.html"}, {"B", "X.html"}},
       "A/y.html",
       "B/y.html",
       {"No change for ./input/A/x.html", "No change for ./input/B/X.html",
        "Adding/updating ./input/B/y.html"},
       "X.html=B#T\r\ny.html=B#T\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This table reuses the fixture's site, so sources, pages and the register of the last row are
    // wiped. The templates stay.
    fs_.Delete("./input");
    fs_.Delete("./output");
    fs_.Delete("./data.txt");
    for (const auto& [category, name] : c.pages) AddPage(category, name, "T");
    Build();
    fs_.Tick(10);
    // Moves every page below `from`, keeping its time.
    const std::string from = std::string("./input/") + c.from;
    const std::string to = std::string("./input/") + c.to;
    // Paths are collected before the disk is changed, because the folder is deleted as a whole
    // afterwards.
    std::vector<std::string> moved;
    for (const auto& [category, name] : c.pages) {
      const std::string path = "./input/" + std::string(category) + "/" + name;
      // The first test matches a single page, the second the pages of a folder. The added slash
      // keeps "News" from matching a folder such as "News2".
      if (path == from || path.starts_with(from + "/")) moved.push_back(path);
    }
    for (const std::string& path : moved) {
      // For a folder, "./input/News/a.html" minus "./input/News" leaves "/a.html", which goes
      // behind "./input/Updates". For a single page nothing is left and the target is `to` itself.
      const std::string target = to + path.substr(from.size());
      // Read before the copy and set again after it: a file added anew gets the current time,
      // which would make the page stale by time and hide what is tested.
      const FileTime time = fs_.GetFileFacts(path).time;
      fs_.AddFile(target, fs_.Contents(path));
      fs_.SetTime(target, time);
    }
    fs_.Delete(from);

    Build();
    std::vector<std::string> log = Log();
    log.pop_back();  // "Finished work @ ..."
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(fs_.Contents("./data.txt"), c.data);

    // Once recorded, nothing more to do.
    fs_.Tick(10);
    Build();
    // Counts rebuilds only, so the rows need not list their "No change" lines a second time.
    const std::vector<std::string> after = Log();
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& line) {
                              return line.starts_with("Adding/updating");
                            }),
              0);
  }
}

// A category is a visible folder directly below the input folder. The page in .drafts and the
// loose file are neither built nor logged.
TEST_F(BuildSiteTest, HiddenFoldersAndFilesInTheInputFolderAreNoCategories) {
  AddPage("News", "a.html", "A");
  AddPage(".drafts", "d.html", "D");
  fs_.AddFile("./input/loose.html", "<title>L</title>");

  Build();

  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Adding/updating ./input/News/a.html",
                       "Finished work @ 10:00:00"}));
}

// A folder without pages still counts as a category and the run finishes, but no heading appears
// for it: the blocks come from the register entries, not from the folders.
TEST_F(BuildSiteTest, AnEmptyCategoryGivesNoBlock) {
  fs_.AddFolder("./input/Empty");
  AddPage("News", "a.html", "A");

  Build();

  EXPECT_EQ(fs_.Contents("./output/index.html").find("Empty"),
            std::string::npos);
  EXPECT_EQ(Log().back(), "Finished work @ 10:00:00");
}

TEST_F(BuildSiteTest, PreconditionsStopTheRunWithTheirMessage) {
  struct Case {
    const char* name;
    // Deleted from a complete site, so that just one precondition fails. Without ./input/News the
    // input folder is still there but has no category.
    const char* remove;
    const char* line;
  } cases[] = {
      {"no input folder", "./input", "./input/ does not exist"},
      {"no templates folder", "./templates", "./templates/ does not exist"},
      {"no category", "./input/News",
       "No sub-directory(ies) found under ./input/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "A");
    test.fs_.AddFile("./data.txt", "a.html=News#A\r\n");
    test.fs_.Delete(c.remove);
    test.host_ = std::make_unique<RecordingHost>();
    // Seeds a line that must be gone at the end: the message replaces what the log held before.
    test.host_->log_ = {"Started work @ 10:00:00"};

    BuildSite(*test.host_, test.fs_, [] { return CalendarDate{2024, 3, 5}; });

    EXPECT_EQ(test.Log(), std::vector<std::string>{c.line});
    EXPECT_FALSE(test.host_->running_);
    EXPECT_FALSE(test.host_->busy_);
    // Unlike a cancel, a failed precondition puts the caption back itself.
    EXPECT_EQ(test.host_->caption_, "Build Site");
    EXPECT_TRUE(test.fs_.files_written_.empty());
  }
}

// Shows when templates are read. A missing page template stops the run before the first page, a
// missing index template only after the pages are written.
TEST_F(BuildSiteTest, AMissingTemplateEndsTheRunWithFileNotFound) {
  struct Case {
    const char* name;
    const char* template_name;
    std::vector<std::string> written;
  } cases[] = {
      {"page template", "./templates/footer.html", {}},
      {"index template", "./templates/index-b4.html", {"./output/a.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "A");
    test.fs_.Delete(c.template_name);
    try {
      test.Build();
      // Reached only if no error was thrown; without it such a run would skip the checks in the
      // handler unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "File not found");
      EXPECT_EQ(e.path(), c.template_name);
    }
    EXPECT_EQ(test.fs_.files_written_, c.written);
    EXPECT_FALSE(test.fs_.Exists("./data.txt"));
    EXPECT_TRUE(test.host_->running_);  // an error leaves the flag to the host
  }
}

// An empty register is not a missing one. The output folder is not cleaned, so a.html stays and
// counts as up to date, but its entry is lost, since only rebuilt pages add one.
TEST_F(BuildSiteTest, AnEmptyRegisterFileListsOnlyThePagesRebuilt) {
  AddPage("News", "a.html", "A");
  AddPage("News", "b.html", "B");
  Build();
  fs_.AddFile("./data.txt", "");
  fs_.Tick(10);
  AddPage("News", "b.html", "B2");
  fs_.Tick(10);

  Build();

  EXPECT_TRUE(fs_.Exists("./output/a.html"));  // not cleaned away
  EXPECT_EQ(fs_.Contents("./data.txt"), "b.html=News#B2\r\n");
}

TEST_F(BuildSiteTest, AReadOnlyRegisterFileFailsAfterTheIndexIsWritten) {
  AddPage("News", "a.html", "A");
  Build();
  fs_.SetReadOnly("./data.txt");
  // Deleted so that finding it afterwards proves this run wrote it before it failed on the
  // register.
  fs_.Delete("./output/index.html");

  // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
  // exception and checks its type.
  EXPECT_THROW(
      {
        try {
          Build();
        } catch (const Error& e) {
          EXPECT_EQ(std::string(e.what()).rfind(
                        "Cannot create file \"/site/data.txt\". ", 0),
                    0u)
              << e.what();
          throw;
        }
      },
      Error);
  EXPECT_TRUE(fs_.Exists("./output/index.html"));
  // The read-only file could be neither deleted at the start nor replaced at the end, so the old
  // text is intact.
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
}

// The name makes the folder look like a page, and it is refused instead of being skipped.
TEST_F(BuildSiteTest, AFolderNamedLikeAPageEndsTheRun) {
  fs_.AddFolder("./input/News/odd.html");
  try {
    Build();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
}

TEST_F(BuildSiteTest, TodaysDateIsTakenForEachPage) {
  AddPage("News", "a.html", "A");
  AddPage("News", "b.html", "B");
  fs_.AddFile("./templates/footer.html", "###date###");
  int calls = 0;
  host_ = std::make_unique<RecordingHost>();
  // The clock moves on a day with each call: the first gives 4 + 1, the fifth of March, the second
  // the sixth. Each page thus shows which call it got.
  BuildSite(*host_, fs_, [&calls] {
    ++calls;
    return CalendarDate{2024, 3, 4 + calls};
  });

  // Two pages, two calls: the index uses the footer as well but does not ask for the date again.
  EXPECT_EQ(calls, 2);
  EXPECT_NE(fs_.Contents("./output/a.html").find("05-03-2024"),
            std::string::npos);
  EXPECT_NE(fs_.Contents("./output/b.html").find("06-03-2024"),
            std::string::npos);
}

// The old index page stays until the new one replaces it: a run that fails
// or is cancelled in the index pass leaves the site with its last index.
TEST_F(BuildSiteTest, AnIndexPassThatEndsEarlyKeepsTheOldIndexPage) {
  struct Case {
    const char* name;
    // Gets the whole site, because a row may spoil the disk or the host.
    std::function<void(TestSite&)> spoil;
    bool fails;
  } cases[] = {
      {"index template missing",
       [](TestSite& t) { t.fs_.Delete("./templates/index-b4.html"); }, true},
      {"index page cannot be written",
       [](TestSite& t) {
         t.fs_.FailWrites("./output/index.html",
                          Error("I/O error 28", 28, "./output/index.html"));
       },
       true},
      // Pumps: 1-3 input listing, 4 category, 5-6 page a, 7 grouping a.
      {"cancel while grouping",
       [](TestSite& t) { t.host_->CancelAtPump(7); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("News", "a.html", "A");
    test.Build();
    const std::string index = test.fs_.Contents("./output/index.html");
    test.fs_.Tick(10);
    // Has to come before spoil, since the cancel row sets its pump on this host, counted from the
    // start of the second run.
    test.host_ = std::make_unique<RecordingHost>();
    c.spoil(test);
    bool failed = false;
    try {
      BuildSite(*test.host_, test.fs_,
                [] { return CalendarDate{2024, 3, 5}; });
    } catch (const Error&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(test.fs_.Contents("./output/index.html"), index);
    // The index stays but the register of the first build is gone, so the next run starts over
    // although the site still looks complete.
    EXPECT_FALSE(test.fs_.Exists("./data.txt"));
  }
}

// A page that exhausts memory while it is read ends the run with an error
// that names it.
TEST_F(BuildSiteTest, RunningOutOfMemoryOnAPageNamesThePage) {
  // Fails on one page only and passes other reads on, so the templates and a.html work as usual.
  // Being a disk of its own, it needs its templates added by hand below.
  class EndlessPageFileSystem : public FakeFileSystem {
   public:
    std::string ReadFileBytes(const std::string& path) override {
      if (path == "./input/News/b.html") throw std::bad_alloc();
      return FakeFileSystem::ReadFileBytes(path);
    }
  } fs;
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    fs.AddFile(std::string("./templates/") + name, name);
  }
  fs.AddFile("./input/News/a.html", "<title>A</title>");
  fs.AddFile("./input/News/b.html", "<title>B</title>");
  RecordingHost host;
  try {
    BuildSite(host, fs, [] { return CalendarDate{2024, 3, 5}; });
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Out of memory");
    // std::bad_alloc carries no path, so the run has to turn it into an Error while it still knows
    // which page it was reading.
    EXPECT_EQ(e.path(), "./input/News/b.html");
  }
  // The page before the failing one is kept on disk, but no register vouches for it.
  EXPECT_EQ(fs.files_written_, (std::vector<std::string>{"./output/a.html"}));
  EXPECT_FALSE(fs.Exists("./data.txt"));
}

}  // namespace
}  // namespace site
