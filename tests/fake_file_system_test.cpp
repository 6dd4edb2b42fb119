/*
 * Drives a fake file system through reads, saves, dates, folder changes and listings, and compares
 * the outcomes with fixed expectations. Each test starts from the fixture's small tree and adds
 * what it needs. Refusals come in two forms: reads, saves and date queries throw an Error, which
 * ErrorOf turns into a value, while MakeFolder and RemoveFile return false. The fake's logs of
 * files read, written and removed are checked too.
 */
#include "tests/support/fake_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "site/dos_date.h"
#include "site/text_file.h"

namespace site {
namespace {

// Gives back a copy of the Error that `action` throws, or nullopt when it throws nothing; an
// exception of another type passes through.
std::optional<Error> ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// The fake must answer as the real file system does, or the builder's tests
// would prove nothing; these cases mirror the real one's.
class FakeFileSystemTest : public testing::Test {
 protected:
  FakeFileSystemTest() {
    fs_.AddFile("./input/News/a.html", "a\nb");
    fs_.AddFile("./data.txt", "x");
    fs_.AddFolder("./output/");
  }

  FakeFileSystem fs_;
};

TEST_F(FakeFileSystemTest, ReadAndSaveErrors) {
  fs_.AddFile("./output/locked.html", "kept");
  fs_.SetReadOnly("./output/locked.html");
  // The path decides the message: an absent file in an existing folder is "File not found", a path
  // through an absent folder or through the file data.txt is "Invalid filename", and a folder in
  // place of a file, or a read-only target, is "File access denied".
  struct Case {
    const char* path;
    bool read;  // else save
    const char* message;
  } cases[] = {
      {"./input/News/missing.html", true, "File not found"},
      {"./input/Gone/a.html", true, "Invalid filename"},
      {"./data.txt/a.html", true, "Invalid filename"},
      {"./input/News", true, "File access denied"},
      {"./input/News/", true, "File access denied"},
      {"./missing/a.html", false, "Invalid filename"},
      {"./data.txt/a.html", false, "Invalid filename"},
      {"./output/", false, "File access denied"},
      {"./output/locked.html", false, "File access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<Error> error = ErrorOf([&] {
      if (c.read) {
        fs_.ReadFileBytes(c.path);
      } else {
        fs_.SaveTextFile(c.path, "new");
      }
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(c.message, error->what());
    EXPECT_EQ(c.path, error->path());
  }
  // The refused saves must keep the old bytes, create no folder and log nothing.
  EXPECT_EQ("kept", fs_.Contents("./output/locked.html"));
  EXPECT_FALSE(fs_.Exists("./missing"));
  EXPECT_TRUE(fs_.files_written_.empty());
}

TEST_F(FakeFileSystemTest, InjectedErrorsLastUntilCleared) {
  fs_.FailReads("./data.txt", Error("I/O error 32", 32, "./data.txt"));
  fs_.FailWrites("./output/a.html", Error("I/O error 28", 28));
  // Two rounds show that raising an injected error does not use it up.
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ("I/O error 32",
                 ErrorOf([&] { fs_.ReadFileBytes("./data.txt"); })->what());
    EXPECT_STREQ("I/O error 28", ErrorOf([&] {
                                   fs_.SaveTextFile("./output/a.html", "p");
                                 })->what());
  }
  EXPECT_FALSE(fs_.Exists("./output/a.html")) << "a failed save wrote";
  fs_.FailReads("./data.txt", std::nullopt);
  fs_.FailWrites("./output/a.html", std::nullopt);
  EXPECT_EQ("x", fs_.ReadFileBytes("./data.txt"));
  fs_.SaveTextFile("./output/a.html", "p");
  EXPECT_EQ("p", fs_.Contents("./output/a.html"));
  // Reads are logged even when they fail, so two failures and one success make three entries; a
  // save is logged only when it succeeds.
  EXPECT_EQ(
      (std::vector<std::string>{"./data.txt", "./data.txt", "./data.txt"}),
      fs_.files_read_);
  EXPECT_EQ(std::vector<std::string>{"./output/a.html"}, fs_.files_written_);
}

TEST_F(FakeFileSystemTest, DatesFollowTheClockInTwoSecondSteps) {
  // 2024-03-05 10:00:00 UTC, as the machine's zone dates it.
  EXPECT_EQ(1709632800, fs_.now());
  const FileDate start = *DosDateFromLocalTime(fs_.now());
  EXPECT_EQ(start, GetFileDate(fs_, "./input/News/a.html"));
  // One tick, to 1709632801, stays in the two-second step begun at 1709632800; the second tick
  // opens the next step, which raises the packed date by one.
  fs_.Tick();
  fs_.SaveTextFile("./output/a.html", "p");
  EXPECT_EQ(fs_.now(), fs_.DateOf("./output/a.html"));
  EXPECT_EQ(start, GetFileDate(fs_, "./output/a.html")) << "same step";
  fs_.Tick();
  fs_.SaveTextFile("./output/a.html", "p");
  EXPECT_EQ(start + 1, GetFileDate(fs_, "./output/a.html"));

  // DOS dates begin in 1980, so this file has no valid date and IsFile denies it. A folder and a
  // missing path give the same error below.
  fs_.SetDate("./output/a.html", 315532799);  // 1979-12-31 23:59:59
  EXPECT_FALSE(IsFile(fs_, "./output/a.html"));
  for (const char* path : {"./output/a.html", "./output", "./missing.html"}) {
    SCOPED_TRACE(path);
    const std::optional<Error> error = ErrorOf([&] { GetFileDate(fs_, path); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("Invalid argument to date encode", error->what());
  }
}

TEST_F(FakeFileSystemTest, ExistenceFolderCreationAndRemoval) {
  EXPECT_TRUE(fs_.IsFolder("."));
  EXPECT_TRUE(fs_.IsFolder("./input/"));
  EXPECT_TRUE(fs_.IsFolder("./input"));
  EXPECT_FALSE(IsFile(fs_, "./input/"));
  EXPECT_TRUE(IsFile(fs_, "./data.txt"));
  EXPECT_FALSE(fs_.IsFolder("./data.txt"));

  EXPECT_TRUE(fs_.MakeFolder("./templates/"));
  EXPECT_FALSE(fs_.MakeFolder("./templates/"));
  // Here a file already has the name; in the next call the parent ./a is absent, and MakeFolder
  // does not create parents.
  EXPECT_FALSE(fs_.MakeFolder("./data.txt"));
  EXPECT_FALSE(fs_.MakeFolder("./a/b/"));

  fs_.AddFile("./output/ro.html", "x");
  fs_.SetReadOnly("./output/ro.html");
  EXPECT_FALSE(fs_.RemoveFile("./output/ro.html"));
  EXPECT_FALSE(fs_.RemoveFile("./output/"));
  EXPECT_FALSE(fs_.RemoveFile("./missing.txt"));
  EXPECT_TRUE(fs_.RemoveFile("./data.txt"));
  EXPECT_FALSE(fs_.Exists("./data.txt"));
  EXPECT_EQ(std::vector<std::string>{"./data.txt"}, fs_.files_removed_);

  // Deleting a folder takes its contents along, but matching on the bare prefix ./input would take
  // this file too.
  fs_.AddFile("./inputs.txt", "a sibling whose name starts alike");
  fs_.Delete("./input/");
  EXPECT_FALSE(fs_.Exists("./input/News/a.html"));
  EXPECT_FALSE(fs_.Exists("./input"));
  EXPECT_TRUE(fs_.Exists("./inputs.txt"));
}

TEST_F(FakeFileSystemTest, ListFolderLikeTheRealOne) {
  fs_.AddFile("./input/News/B.html", "x");
  fs_.AddFile("./input/News/.h.htm", "x");
  fs_.AddFile("./input/News/h2.htm", "x");
  fs_.SetHidden("./input/News/h2.htm");
  fs_.AddFile("./input/News/ro.htmx", "x");
  fs_.SetReadOnly("./input/News/ro.htmx");
  fs_.AddFile("./input/News/notes.txt", "x");
  fs_.AddFolder("./input/News/x.html");
  fs_.AddFile("./input/News/x.html/deep.html", "x");
  fs_.AddFolder("./input/.git");
  fs_.AddFolder("./input/Drafts");
  fs_.SetHidden("./input/Drafts");
  fs_.AddFile("./input/readme.txt", "x");
  // Results are ordered without regard to case, a.html before B.html, and do not descend, so
  // deep.html is absent. A leading dot hides an entry as SetHidden does. In `*.htm?` the question
  // mark may match nothing, as .h.htm shows. Mask 0x10 leaves out the hidden folders; 0x40 leaves
  // out hidden files and x.html, a folder.
  struct Case {
    const char* folder;
    const char* pattern;
    std::uint32_t mask;
    std::vector<ListItem> items;
  } cases[] = {
      {"./input/",
       "*",
       0x10,
       {{".", kFolder},
        {"..", kFolder},
        {"News", kFolder},
        {"readme.txt", kArchive}}},
      {"./input/News/",
       "*.htm?",
       0x3F,
       {{".h.htm", kArchive | kHidden},
        {"a.html", kArchive},
        {"B.html", kArchive},
        {"h2.htm", kArchive | kHidden},
        {"ro.htmx", kArchive | kReadOnly},
        {"x.html", kFolder}}},
      {"./input/News",
       "*.htm?",
       0x40,
       {{"a.html", kArchive},
        {"B.html", kArchive},
        {"ro.htmx", kArchive | kReadOnly}}},
      {"./output/", "*.htm?", 0x40, {}},
      {"./missing/", "*", 0x3F, {}},
      {"./data.txt", "*", 0x3F, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(c.items, fs_.ListFolder(c.folder, c.pattern, c.mask));
  }
}

TEST_F(FakeFileSystemTest, LoadTextFileAndFullPath) {
  // The line feed becomes CR LF, and the last line gains the ending it lacked.
  EXPECT_EQ("a\r\nb\r\n", LoadTextFile(fs_, "./input/News/a.html"));
  EXPECT_EQ("/site/data.txt", fs_.FullPath("./data.txt"));
  EXPECT_EQ("/site/output/a.html", fs_.FullPath("./output/a.html"));
}

}  // namespace
}  // namespace site
