// How a build run meets the disk: files it cannot use, folders it cannot
// list, leftovers of killed runs, and which saves are flushed or created in
// place.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "site/build_site.h"
#include "site/error.h"
#include "site/site_layout.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"

namespace site {
namespace {

// A site on the fake disk whose templates hold their own names.
struct TestSite {
  // The run needs all five: a missing one ends it with an error, which would hide what a test is
  // after. A test that wants other template text adds the same path again.
  TestSite() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      fs_.AddFile(std::string("./templates/") + name, name);
    }
  }

  // Takes the whole path, so the caller chooses the category folder. The title is what the
  // register keeps: "A" for ./input/News/a.html becomes the line "a.html=News#A".
  void AddPage(const std::string& path, const std::string& title) {
    fs_.AddFile(path, "<title>" + title + "</title>");
  }

  // Runs a build; the error it ends with, if any.
  std::optional<Error> Build() {
    // A new host for each run: what the last run recorded is gone, and the pump action has to be
    // registered again.
    host_ = std::make_unique<RecordingHost>();
    if (pump_action_) host_->OnPump(pump_action_->first, pump_action_->second);
    // Only Error is turned into a return value. Another exception type leaves Build() and fails
    // the test.
    try {
      BuildSite(*host_, fs_, [] { return CalendarDate{2024, 3, 5}; });
    } catch (const Error& error) {
      return error;
    }
    return std::nullopt;
  }

  // The disk outlives a run, so a second Build() finds the pages and the register of the first.
  FakeFileSystem fs_;
  std::unique_ptr<RecordingHost> host_;
  // Run inside the pump of that number, as a user's hand during the run.
  std::optional<std::pair<int, std::function<void()>>> pump_action_;
};

struct BuildFileAccessTest : testing::Test, TestSite {};

// Each row spoils a working site in one way and checks the three parts of the error: message, path
// and reason. The same reason can come with different messages: a special file is a date error as
// a page but an access error as a template.
TEST_F(BuildFileAccessTest, AFileOrFolderThatCannotBeUsedEndsTheRunWithWhy) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> arrange;
    const char* message;
    const char* path;
    const char* reason;
  } cases[] = {
      {"a named pipe as a page",
       [](FakeFileSystem& fs) { fs.AddSpecialFile("./input/News/x.html"); },
       "Invalid argument to date encode", "./input/News/x.html",
       "not a regular file"},
      {"a device as a template",
       [](FakeFileSystem& fs) { fs.AddSpecialFile("./templates/footer.html"); },
       "File access denied", "./templates/footer.html", "not a regular file"},
      {"a page that its folder does not let be looked at",
       [](FakeFileSystem& fs) {
         // The lookup of the page fails, but the error names its folder: the page is looked at as
         // part of listing the category.
         fs.FailLookups("./input/News/a.html", EACCES);
       },
       "File access denied", "./input/News/", "Permission denied"},
      {"a page dated before 1980",
       [](FakeFileSystem& fs) {
         // One second before 1980 begins in UTC, which is 315532800, so this is the newest time
         // that is still refused.
         fs.SetDate("./input/News/a.html", 315532799);
       },
       "Invalid argument to date encode", "./input/News/a.html",
       "date before 1980"},
      {"a folder named like a page",
       [](FakeFileSystem& fs) { fs.AddFolder("./input/News/z.html"); },
       "Invalid argument to date encode", "./input/News/z.html",
       "Is a directory"},
      {"an unreadable category",
       [](FakeFileSystem& fs) { fs.FailListings("./input/News/", EACCES); },
       "File access denied", "./input/News/", "Permission denied"},
      {"a read error in the input folder",
       [](FakeFileSystem& fs) { fs.FailListings("./input/", EIO); },
       "I/O error 5", "./input/", "Input/output error"},
      {"no descriptor left for the output folder",
       [](FakeFileSystem& fs) { fs.FailListings("./output/", EMFILE); },
       "Too many open files", "./output/", "Too many open files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite fresh;
    fresh.AddPage("./input/News/a.html", "A");
    c.arrange(fresh.fs_);

    const std::optional<Error> error = fresh.Build();

    // Must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(c.message, error->what());
    EXPECT_EQ(c.path, error->path());
    EXPECT_EQ(c.reason, error->system_text());
    EXPECT_FALSE(fresh.fs_.Exists("./data.txt"));
  }
}

TEST_F(BuildFileAccessTest, AMissingCategoryFolderIsPassedOver) {
  // Gone is deleted while the input folder's listing is looked through
  // (pumps 1 to 4: ".", "..", Gone, News); its own listing then finds no
  // folder, which yields nothing, as an empty folder would.
  AddPage("./input/News/a.html", "A");
  fs_.AddFolder("./input/Gone");
  // Pump 4 belongs to News, the item after Gone, so Gone has already been taken for a category
  // when it disappears.
  pump_action_.emplace(4, [this] { fs_.Delete("./input/Gone"); });

  EXPECT_EQ(Build(), std::nullopt);

  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\n");
}

// A leftover is a dot, the name of a file the run writes, a dot and exactly six letters or digits.
// The kept names each miss one part: "Ab12C" has five, "Ab12Cd7" seven, .style.css is no page, and
// the input folder is not swept.
TEST_F(BuildFileAccessTest, LeftoverTemporaryFilesGoBeforeTheFirstWrite) {
  AddPage("./input/News/a.html", "A");
  const std::vector<std::string> leftovers = {
      "./output/.a.html.Ab12Cd",      "./output/.index.html.x9Y8z7",
      "./output/.gone.htm.000000",    "./.data.txt.Qw3Er5",
      "./output/.sitemap.xml.Zx9Cv8", "./output/.feed.xml.Bn7Mq2"};
  const std::vector<std::string> kept = {
      "./output/.a.html.bak",       "./output/.a.html.Ab12C",
      "./output/.a.html.Ab12Cd7",   "./output/.notes",
      "./output/.style.css.Ab12Cd", "./.data.txt.old",
      "./.other.txt.Qw3Er5",        "./input/News/.a.html.Ab12Cd",
      "./output/.other.xml.Zx9Cv8"};
  for (const std::string& path : leftovers) fs_.AddFile(path, "torn");
  for (const std::string& path : kept) fs_.AddFile(path, "mine");
  // The first page fails to save, so the run ends there and whatever is gone by then was removed
  // earlier.
  fs_.FailWrites("./output/a.html", Error("I/O error 28", 28));

  ASSERT_TRUE(Build().has_value());

  // With nothing written, the removals below cannot have come after a write.
  EXPECT_TRUE(fs_.files_written_.empty());
  for (const std::string& path : leftovers) {
    EXPECT_FALSE(fs_.Exists(path)) << path;
  }
  for (const std::string& path : kept) {
    EXPECT_TRUE(fs_.Exists(path)) << path;
  }
}

// Both pages are written in this run yet missing from files_synced_. The list also fixes the
// order: the index is saved before the register.
TEST_F(BuildFileAccessTest, TheRegisterAndTheIndexAreFlushedThePagesNot) {
  AddPage("./input/News/a.html", "A");
  AddPage("./input/News/b.html", "B");

  ASSERT_FALSE(Build().has_value());

  EXPECT_EQ(fs_.files_synced_,
            (std::vector<std::string>{"./output/index.html", "./data.txt"}));
}

TEST_F(BuildFileAccessTest, NewPagesAreCreatedInPlaceOnlyWhenTheNextRunCleans) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> arrange;  // after a first build
    // The pages expected in files_created_ after the second build. Empty means that none was
    // created in place.
    std::vector<std::string> created;
  } cases[] = {
      {"no register: a clean slate",
       [](FakeFileSystem& fs) { fs.Delete("./data.txt"); },
       {"./output/a.html", "./output/b.html"}},
      {"register taken and deleted; one page gone by hand",
       [](FakeFileSystem& fs) { fs.Delete("./output/b.html"); },
       {"./output/b.html"}},
      {"pages rebuilt over existing ones",
       [](FakeFileSystem& fs) { fs.AddFile("./templates/header.html", "new"); },
       {}},
      {"a read-only register survives its deletion",
       [](FakeFileSystem& fs) {
         fs.Delete("./output/b.html");
         // The same missing page as in the second row, but the register cannot be deleted. A run
         // cut short would leave it behind, the next run would not clean, and so b.html is not
         // created in place.
         fs.SetReadOnly("./data.txt");
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSite test;
    test.AddPage("./input/News/a.html", "A");
    test.AddPage("./input/News/b.html", "B");
    ASSERT_FALSE(test.Build().has_value());
    // Moves the clock on, so that a template replaced by a row is newer than the pages and makes
    // them stale.
    test.fs_.Tick(10);
    c.arrange(test.fs_);
    // Drops what the first build created; only the second build counts.
    test.fs_.files_created_.clear();
    test.fs_.Tick(10);

    test.Build();  // fails at its end for the read-only register

    EXPECT_EQ(test.fs_.files_created_, c.created);
  }
}

}  // namespace
}  // namespace site
