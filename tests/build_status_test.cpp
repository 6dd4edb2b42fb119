// The build's typed events, and the console's summary and reload decision
// made from them.

#include "site/build_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_host.h"
#include "console/run_summary.h"
#include "site/build_site.h"
#include "site/error.h"
#include "tests/support/test_site.h"

namespace site {
namespace {

// Runs builds over a fake disk and compares what they report with what the arranged files must
// give. Some tests read the event strings kept by a recording host; the others go through
// ConsoleBuild, whose tally is then handed to FormatSummary or asked for only_stylesheets(). A
// test changes files between builds and moves the fake clock with Tick, so the later builds show
// what counts as rebuilt, unchanged, hidden or removed. The last test calls BuildSite itself,
// because it must arrange the host before the build and look at it after an exception.
struct StatusSite : TestSite {
  // A build told to the console's host; returns its tally.
  console::RunTally ConsoleBuild() {
    // The time text is fixed, so nothing the host writes depends on the real clock.
    console::ConsoleHost host(nullptr, [] { return std::string("10:00:00"); });
    host.Start();
    BuildSite(host, fs_, [] { return CalendarDate{2024, 3, 5}; });
    // A build that stopped early is caught here, not later as puzzling counts. EXPECT is used
    // because ASSERT cannot return from a function that gives a value.
    EXPECT_EQ(host.end().kind, RunEnd::Kind::kCompleted);
    return host.tally();
  }
};

// StatusSite is kept apart from testing::Test, which is abstract, so that a table test can also
// make a fresh StatusSite for each row.
struct BuildStatusTest : testing::Test, StatusSite {};

// Of two pages of one name, the output page holds the one rebuilt last, and
// the register says which: the other is told hidden by it, whichever was
// found first.
TEST_F(BuildStatusTest, EachPageIsToldOnceAndHiddenOrReplacedPagesAgain) {
  AddPage("News", "a.html", "A");
  AddPage("News", "index.html", "Own index");
  AddPage("Notes", "a.html", "Other A");

  // The whole list is compared, so the order counts too: pages, generated file, hidden pages, end.
  Build();
  EXPECT_EQ(host_->events_,
            (std::vector<std::string>{
                "PageRebuilt ./input/News/a.html",
                "PageReplacedByIndex ./input/News/index.html rebuilt",
                "PageUnchanged ./input/Notes/a.html",
                "GeneratedFileWritten index changed",
                "PageHidden ./input/Notes/a.html by ./input/News/a.html",
                "RunEnded completed",
            }));

  // The edit must be later than the first build. It swaps the two pages: Notes is rebuilt and News
  // becomes the hidden one.
  fs_.Tick(10);
  AddPage("Notes", "a.html", "Other A, edited");
  Build();
  EXPECT_EQ(host_->events_,
            (std::vector<std::string>{
                "PageUnchanged ./input/News/a.html",
                "PageReplacedByIndex ./input/News/index.html",
                "PageRebuilt ./input/Notes/a.html",
                "GeneratedFileWritten index changed",
                "PageHidden ./input/News/a.html by ./input/Notes/a.html",
                "RunEnded completed",
            }));

  fs_.Tick(10);
  Build();
  // Three page events come first, so 3 is the index and 4 the hidden page, told again although
  // nothing changed.
  EXPECT_EQ(host_->events_[3], "GeneratedFileWritten index same");
  EXPECT_EQ(host_->events_[4],
            "PageHidden ./input/News/a.html by ./input/Notes/a.html");
}

TEST_F(BuildStatusTest, TheSummaryIsCountedFromTheEvents) {
  AddPage("News", "a.html", "A");
  AddPage("News", "index.html", "Own index");
  fs_.AddFile("./input/News/bare.html", "no title, no body");
  AddPage("Notes", "a.html", "Other A");
  fs_.AddFile("./static/css/site.css", "body{}");
  fs_.AddFile("./static/logo.png", "png");
  ConsoleBuild();
  fs_.Tick(10);
  // This page must be built once, so that the index lists it when its source is deleted below.
  AddPage("News", "gone.html", "Gone");
  ConsoleBuild();
  fs_.Tick(10);
  fs_.Delete("./input/News/gone.html");
  fs_.Delete("./static/logo.png");
  AddPage("News", "a.html", "A, edited");

  const console::RunTally tally = ConsoleBuild();

  EXPECT_EQ(console::FormatSummary(tally, 0.25, "/site/output/index.html"),
            "4 pages: 1 rebuilt, 1 unchanged, 1 without a title, in 0.25 s; "
            "/site/output/index.html; 1 page hidden by a page of the same "
            "name (input/Notes/a.html by input/News/a.html; see --check); "
            "1 page named index.html replaced by the index page; 1 page on "
            "the index whose source is gone (delete its output page, or "
            "build with --rebuild; see --check); static files: 0 "
            "published, 1 removed");
}

// A build that changed stylesheets and nothing else a page shows needs
// only the stylesheets again; one that also changed the index page's text
// needs the index page again.
TEST_F(BuildStatusTest, OnlyStylesheetsMeansNothingElseChanged) {
  struct Case {
    const char* name;
    const char* changed_file;  // besides the stylesheet; "" for none
    bool only_stylesheets;
  } cases[] = {
      {"a stylesheet alone", "", true},
      {"and an index template", "./templates/index-b4.html", false},
      {"and a page", "./input/News/a.html", false},
      {"and an image", "./static/logo.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusSite site;
    site.AddPage("News", "a.html", "A");
    site.fs_.AddFile("./static/site.css", "body{}");
    site.fs_.AddFile("./static/logo.png", "png");
    // The first build publishes everything, so the second sees only the row's changes.
    site.ConsoleBuild();
    site.fs_.Tick(10);
    site.fs_.AddFile("./static/site.css", "body{color:red}");
    // An empty name adds nothing. Otherwise the text replaces the file's old content; even for the
    // image it only has to differ.
    if (*c.changed_file) site.fs_.AddFile(c.changed_file, "<title>B</title>");

    EXPECT_EQ(site.ConsoleBuild().only_stylesheets(), c.only_stylesheets);
  }
}

TEST_F(BuildStatusTest, TheRunsEndIsToldLastWithItsCause) {
  struct Case {
    const char* name;
    std::function<void(TestSite&)> arrange;
    std::string end;
    // Cancelled and failed runs have kNone as well, so only the event text tells those from a
    // completed one.
    RunEnd::Stop stop;
  } cases[] = {
      {"completed", [](TestSite&) {}, "RunEnded completed",
       RunEnd::Stop::kNone},
      {"no input folder", [](TestSite& s) { s.fs_.Delete("./input/"); },
       "RunEnded stopped: ./input/ does not exist",
       RunEnd::Stop::kMissingFolder},
      {"no category", [](TestSite& s) { s.fs_.Delete("./input/News/"); },
       "RunEnded stopped: No sub-directory(ies) found under ./input/",
       RunEnd::Stop::kNoCategories},
      {"cancelled", [](TestSite& s) { s.host_->CancelAtPump(1); },
       "RunEnded cancelled", RunEnd::Stop::kNone},
      {"failed", [](TestSite& s) { s.fs_.Delete("./templates/footer.html"); },
       "RunEnded failed: File not found: ./templates/footer.html (No such "
       "file or directory)",
       RunEnd::Stop::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite site;
    site.AddPage("News", "a.html", "A");
    // The host must exist before arrange runs, since the cancelled row calls CancelAtPump on it.
    site.host_ = std::make_unique<RecordingHost>();
    c.arrange(site);
    // An Error may leave BuildSite, but the end must have been told by then.
    try {
      BuildSite(*site.host_, site.fs_, [] { return CalendarDate{2024, 3, 5}; });
    } catch (const Error&) {
    }
    // Stops here if no end was told, before back() is called on a list that may be empty.
    ASSERT_TRUE(site.host_->ended_);
    EXPECT_EQ(site.host_->events_.back(), c.end);
    EXPECT_EQ(site.host_->end_.stop, c.stop);
  }
}

}  // namespace
}  // namespace site
