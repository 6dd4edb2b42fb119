/*
 * Runs the POSIX file system class, and the date and error helpers used with it, against a real
 * temporary folder, so the errors, modes and times compared come from the operating system. A
 * typical test prepares files through the fixture, makes the call under test, then inspects the
 * folder with plain system calls or helpers that do not go through that class. Thrown errors are
 * turned into values, so one loop over a table of cases can compare message, code, path and system
 * text. Resource limits, signal handlers, the umask and the alarm belong to the whole process;
 * tests that change them put them back, because later tests run in the same process.
 */
#include "site/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "site/dos_date.h"
#include "site/error.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

// The error `action` throws, or nothing if it throws none.
std::optional<Error> ErrorOf(const std::function<void()>& action) {
  // Catches just the library's own error type; another exception passes through to the test
  // framework, which reports it as a failure. The error is copied into the result, so it outlives
  // the handler.
  try {
    action();
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// Every name in a folder, hidden ones included, so leftovers show.
std::vector<std::string> AllNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same answer as a folder with nothing
  // in it.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order, so the names are sorted by byte value. Expected lists must follow
  // that order, with capitals before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

// The seconds since the epoch of a local date-time.
std::time_t LocalTime(int year, int month, int day, int hour, int minute,
                      int second) {
  std::tm time{};
  // The tm structure counts years from 1900 and months from 0, so June 2021 is stored as 121 and
  // 5.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  // A negative value makes mktime work out whether summer time applies. With 0, a date such as 15
  // June would come out an hour off in zones that observe it.
  time.tm_isdst = -1;
  return std::mktime(&time);
}

// Builds the expected DOS date independently of the code under test: year since 1980 from bit 25,
// month from 21, day from 16, hour from 11, minute from 5, and halved seconds at the bottom. For
// 2024-03-05 10:00:58 the fields are 44, 3, 5, 10, 0 and 29. The casts come before the shifts
// because 2107 gives 127 << 25 = 4261412864, more than a 32-bit signed int can hold.
FileDate Packed(int year, int month, int day, int hour, int minute,
                int second) {
  return static_cast<FileDate>(year - 1980) << 25 |
         static_cast<FileDate>(month) << 21 | static_cast<FileDate>(day) << 16 |
         static_cast<FileDate>(hour) << 11 |
         static_cast<FileDate>(minute) << 5 | static_cast<FileDate>(second / 2);
}

// The framework builds a new fixture object for every test, so neither files nor the state of the
// file system object carry over from one test to the next.
class PosixFileSystemTest : public testing::Test {
 protected:
  std::string Path(const std::string& relative) const {
    // Joins without adding a separator, so it relies on the temporary folder's path ending in a
    // slash.
    return dir_.path() + relative;
  }
  void SetModifiedTime(const std::string& relative, std::time_t seconds) {
    // The pair holds the access time and the modification time, both on a whole second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves this helper but not the test that called it; the failure is still
    // recorded. ASSERT needs a function that returns void, which is why ModeOf below uses EXPECT
    // instead.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path(relative).c_str(), times, 0))
        << std::strerror(errno);
  }
  mode_t ModeOf(const std::string& relative) const {
    struct stat info {};
    EXPECT_EQ(0, ::stat(Path(relative).c_str(), &info));
    // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky, so
    // the result compares directly with an octal mode.
    return info.st_mode & 07777;
  }
  void MakeSubfolder(const std::string& relative, mode_t mode = 0755) {
    ASSERT_EQ(0, ::mkdir(Path(relative).c_str(), mode));
  }

  // Members are destroyed in reverse order, so the file system object is gone before the temporary
  // folder's destructor runs. Keep this order.
  TempDir dir_;
  PosixFileSystem fs_;
};

// ENOENT splits on whether the parent folder exists: code 2 if it does, 3 if it does not. Errors
// without a message of their own keep their errno as the code, so EIO and EACCES both give 5 and
// just the message tells them apart.
TEST(FileAccessErrorTest, MapsErrnoToCodeAndMessage) {
  struct Case {
    int error_number;
    bool parent_exists;
    int code;
    const char* message;
  } cases[] = {
      {ENOENT, true, 2, "File not found"},
      {ENOENT, false, 3, "Invalid filename"},
      {ENOTDIR, true, 3, "Invalid filename"},
      {EMFILE, true, 4, "Too many open files"},
      {ENFILE, true, 4, "Too many open files"},
      {EACCES, true, 5, "File access denied"},
      {EPERM, true, 5, "File access denied"},
      {EISDIR, true, 5, "File access denied"},
      {EROFS, true, 5, "File access denied"},
      {ENOSPC, true, 28, "I/O error 28"},
      {EIO, true, 5, "I/O error 5"},
      {EBUSY, true, 16, "I/O error 16"},
      {EFBIG, true, 27, "I/O error 27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error_number));
    const Error error =
        FileAccessError("./output/a.html", c.error_number, c.parent_exists,
                        Error::Step::kTransfer);
    // The path, the system's text and the step must come through as given, whichever code was
    // chosen.
    EXPECT_STREQ(c.message, error.what());
    EXPECT_EQ(c.code, error.code());
    EXPECT_EQ("./output/a.html", error.path());
    EXPECT_EQ(std::strerror(c.error_number), error.system_text());
    EXPECT_EQ(Error::Step::kTransfer, error.step());
  }
}

TEST(FileAccessErrorTest, DateEncodeError) {
  const Error error = DateEncodeError("./input/News/a.html");
  EXPECT_STREQ("Invalid argument to date encode", error.what());
  // A date error has code 0, so callers have to recognise it by its message.
  EXPECT_EQ(0, error.code());
  EXPECT_EQ("./input/News/a.html", error.path());
}

// The range is tested on both sides of each end: one second before 1980 and the first second of
// 2108 give no date. An odd second rounds down, so 10:00:59 packs as 10:00:58.
TEST(DosDateTest, PacksUtcAndRefusesYearsOutsideTheRange) {
  EXPECT_EQ(Packed(2024, 3, 5, 10, 0, 0), DosDateFromUtc(1709632800));
  EXPECT_EQ(Packed(2024, 3, 5, 10, 0, 58), DosDateFromUtc(1709632859));
  EXPECT_EQ(Packed(1980, 1, 1, 0, 0, 0), DosDateFromUtc(315532800));
  EXPECT_EQ(std::nullopt, DosDateFromUtc(315532799));  // 1979
  EXPECT_EQ(Packed(2107, 12, 31, 23, 59, 58), DosDateFromUtc(4354819199));
  EXPECT_EQ(std::nullopt, DosDateFromUtc(4354819200));  // 2108
}

TEST_F(PosixFileSystemTest, ReadAndSaveErrors) {
  dir_.Write("file.txt", "old");
  dir_.Write("readonly.txt", "kept");
  // Nothing skips this test for the superuser, whom the kernel would let write here. The refusal
  // of the read-only file therefore has to rest on its mode bits.
  ASSERT_EQ(0, ::chmod(Path("readonly.txt").c_str(), 0444));
  MakeSubfolder("folder");
  struct Case {
    const char* name;
    const char* path;
    bool read;  // else save
    int code;
    const char* message;
    // Told apart from the code because two causes can share one: a missing parent and a parent
    // that is a file both give code 3, with different system texts.
    const char* system_text;
  } cases[] = {
      {"read a missing file", "missing.txt", true, 2, "File not found",
       "No such file or directory"},
      {"read below a missing folder", "nofolder/a.txt", true, 3,
       "Invalid filename", "No such file or directory"},
      {"read through a file", "file.txt/a.txt", true, 3, "Invalid filename",
       "Not a directory"},
      {"read a folder", "folder", true, 5, "File access denied",
       "Is a directory"},
      {"save below a missing folder", "nofolder/a.txt", false, 3,
       "Invalid filename", "No such file or directory"},
      {"save through a file", "file.txt/a.txt", false, 3, "Invalid filename",
       "Not a directory"},
      {"save over a folder", "folder", false, 5, "File access denied",
       "Is a directory"},
      {"save over a folder named with '/'", "folder/", false, 5,
       "File access denied", "Is a directory"},
      {"save over a read-only file", "readonly.txt", false, 5,
       "File access denied", "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is kept as the caller wrote it, trailing slash included, because the error must
    // report exactly that spelling.
    const std::string path = Path(c.path);
    const std::optional<Error> error = ErrorOf([&] {
      if (c.read) {
        fs_.ReadFileBytes(path);
      } else {
        fs_.SaveTextFile(path, "new");
      }
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(c.message, error->what());
    EXPECT_EQ(c.code, error->code());
    EXPECT_EQ(path, error->path());
    EXPECT_EQ(c.system_text, error->system_text());
    // All these failures are found before any content is moved, so even a refused save reports the
    // open step.
    EXPECT_EQ(Error::Step::kOpen, error->step());
  }
  EXPECT_EQ("old", dir_.Read("file.txt"));
  EXPECT_EQ("kept", dir_.Read("readonly.txt"));
  // A refused save must leave no temporary file behind, neither beside the target nor, for the
  // saves aimed at the folder itself, inside it.
  EXPECT_EQ((std::vector<std::string>{"file.txt", "folder", "readonly.txt"}),
            AllNames(dir_.path()));
  EXPECT_EQ(std::vector<std::string>{}, AllNames(Path("folder")));
}

TEST_F(PosixFileSystemTest, PermissionRefusedByTheSystem) {
  // Permission bits do not stop the superuser, so the expected errors would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser bypasses permissions";
  dir_.Write("locked/a.txt", "old");
  dir_.Write("secret.txt", "x");
  ASSERT_EQ(0, ::chmod(Path("secret.txt").c_str(), 0200));
  // Comes after the file inside has been written, because mode 0555 takes away the right to create
  // entries in the folder.
  ASSERT_EQ(0, ::chmod(Path("locked").c_str(), 0555));
  struct Case {
    const char* name;
    const char* path;
    bool read;
  } cases[] = {
      {"read without read permission", "secret.txt", true},
      {"save into a folder without write permission", "locked/a.txt", false},
      {"save a new file there", "locked/b.txt", false},
  };
  // The existing a.txt is itself writable, so its refused save shows that saving depends on write
  // permission for the folder, not just for the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Error> error = ErrorOf([&] {
      if (c.read) {
        fs_.ReadFileBytes(Path(c.path));
      } else {
        fs_.SaveTextFile(Path(c.path), "new");
      }
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("File access denied", error->what());
    EXPECT_EQ(5, error->code());
    EXPECT_EQ("Permission denied", error->system_text());
  }
  EXPECT_EQ("old", dir_.Read("locked/a.txt"));
}

// Lowers a resource limit for one scope.
class ScopedLimit {
 public:
  // Lowers the soft limit and leaves the hard one alone, so that even an unprivileged process may
  // raise the soft limit again in the destructor. The limit covers the whole process, so the scope
  // should hold little more than the call under test.
  ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
    ::getrlimit(resource_, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = soft;
    // A constructor cannot use ASSERT, so the outcome is stored; callers check ok() before they
    // rely on the limit.
    ok_ = ::setrlimit(resource_, &lowered) == 0;
  }
  ~ScopedLimit() { ::setrlimit(resource_, &old_); }
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit old_;
  bool ok_;
};

TEST_F(PosixFileSystemTest, TooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens files of its own while it checks the
  // thrown error, and fails without spare descriptors; the plain build
  // covers this case.
  GTEST_SKIP() << "needs spare file descriptors under sanitizers";
#endif
  dir_.Write("a.txt", "x");
  // open() hands out the lowest free descriptor; with the limit at that
  // number, the next open fails.
  const int lowest_free = ::open("/dev/null", O_RDONLY);
  // If the probe got descriptor 3, for example, a limit of 3 permits numbers 0 to 2. Those below
  // the probe's number are all taken, so the next open fails with EMFILE.
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  // Declared outside the limited scope so that the checks, some of which open files and folders
  // themselves, run after the limit has been lifted.
  std::optional<Error> read_error;
  std::optional<Error> save_error;
  {
    ScopedLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest_free));
    ASSERT_TRUE(limit.ok());
    read_error = ErrorOf([&] { fs_.ReadFileBytes(Path("a.txt")); });
    save_error = ErrorOf([&] { fs_.SaveTextFile(Path("a.txt"), "new"); });
  }
  for (const std::optional<Error>& error : {read_error, save_error}) {
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("Too many open files", error->what());
    EXPECT_EQ(4, error->code());
  }
  EXPECT_EQ("x", dir_.Read("a.txt"));
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, AllNames(dir_.path()));
}

// A copy keeps the source's holes: a 16 MiB file with 8 KiB of data
// takes about the disk of its data, and reads the same.
TEST_F(PosixFileSystemTest, ACopyKeepsTheHolesOfItsSource) {
  // 16 MiB, or 16777216 bytes. Just two blocks of 4096 bytes are written, one at 1 MiB and one at
  // the very end.
  constexpr off_t kSize = 16 << 20;
  const std::string data(4096, 'd');
  {
    const int fd = ::open(Path("sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 1 << 20),
              static_cast<ssize_t>(data.size()));
    // Writing the last 4096 bytes gives the file its full size; the ranges that were skipped
    // remain holes where the file system supports them.
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), kSize - 4096),
              static_cast<ssize_t>(data.size()));
    ::close(fd);
  }
  struct stat source {};
  ASSERT_EQ(::stat(Path("sparse.img").c_str(), &source), 0);
  // st_blocks counts units of 512 bytes, so a fully allocated file has at least 32768 of them. In
  // that case the source has no holes to keep and the comparison would mean nothing.
  if (source.st_blocks * 512 >= kSize) {
    GTEST_SKIP() << "this file system keeps no holes";
  }

  // The facts of both ends are looked up by the caller and handed in; those of the target describe
  // a file that does not exist yet.
  fs_.CopyFile(Path("sparse.img"), fs_.GetFileFacts(Path("sparse.img")),
               Path("copy.img"), fs_.GetFileFacts(Path("copy.img")));

  struct stat copy {};
  ASSERT_EQ(::stat(Path("copy.img").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, kSize);
  // The bound of 1 MiB is far above the 8 KiB of data, which leaves room for larger allocation
  // units, and far below the 16 MiB a filled-in copy would take.
  EXPECT_LT(copy.st_blocks * 512, 1 << 20);
  std::ifstream in(Path("copy.img"), std::ios::binary);
  // Stream buffer iterators take the bytes as they are, without skipping white space. The extra
  // parentheses stop the line from being parsed as a function declaration.
  std::string read((std::istreambuf_iterator<char>(in)), {});
  // Takes one byte on either side of the first block, 4098 in all, so data shifted by a single
  // byte would show. Holes read as zero bytes.
  EXPECT_EQ(read.substr((1 << 20) - 1, 4098), '\0' + data + '\0');
  EXPECT_EQ(read.substr(kSize - 4096), data);
  EXPECT_EQ(read.find_first_not_of('\0'), static_cast<std::size_t>(1 << 20));
}

TEST_F(PosixFileSystemTest, FailedWriteKeepsTheOldFileAndNoTemporary) {
  dir_.Write("page.html", "old page");
  std::optional<Error> error;
  {
    // A file size limit makes the write itself fail part-way (EFBIG), even
    // for the superuser; the signal it would raise is ignored meanwhile.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ScopedLimit limit(RLIMIT_FSIZE, 4);
    ASSERT_TRUE(limit.ok());
    // The text has 22 bytes against a limit of 4, so the save cannot finish. Without the ignored
    // signal, SIGXFSZ would by default end the process before write could return its error.
    error = ErrorOf(
        [&] { fs_.SaveTextFile(Path("page.html"), "a much longer new page"); });
    std::signal(SIGXFSZ, old_handler);
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ("I/O error 27", error->what());
  EXPECT_EQ(Path("page.html"), error->path());
  // The target could be opened for saving and the failure came while bytes were moving, unlike the
  // refusals that report the open step.
  EXPECT_EQ(Error::Step::kTransfer, error->step());
  EXPECT_EQ("old page", dir_.Read("page.html"));
  EXPECT_EQ(std::vector<std::string>{"page.html"}, AllNames(dir_.path()));
}

TEST_F(PosixFileSystemTest, SaveWritesExactBytes) {
  std::string all_bytes;
  // The cast wraps at 256, so each byte value comes up at least 781 times in the 200000 bytes.
  for (int i = 0; i < 200000; ++i) all_bytes.push_back(static_cast<char>(i));
  // The text with control bytes is given its length of 7 explicitly, because construction from a
  // plain literal would stop at the zero byte after the first letter.
  struct Case {
    const char* name;
    std::string old_bytes;  // empty: no old file
    std::string text;
  } cases[] = {
      {"new file, no line end added", "", "abc"},
      {"control and high bytes", "", std::string("a\0\r\r\n\x1A\xFF", 7)},
      {"every byte value, longer than one read", "", all_bytes},
      {"shorter text over a longer file", "a long old text", "new"},
      {"empty text over a file", "old", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file name of its own for each case keeps the cases apart and makes the final count of
    // files equal the number of cases.
    const std::string name = "f" + std::to_string(n++) + ".html";
    if (!c.old_bytes.empty()) dir_.Write(name, c.old_bytes);
    fs_.SaveTextFile(Path(name), c.text);
    EXPECT_EQ(c.text, dir_.Read(name));
    // Read once by the test helper and once by the class, so a save and a read that changed bytes
    // in matching ways could not hide each other.
    EXPECT_EQ(c.text, fs_.ReadFileBytes(Path(name)));
  }
  EXPECT_EQ(static_cast<std::size_t>(n), AllNames(dir_.path()).size())
      << "a temporary file was left behind";
}

TEST_F(PosixFileSystemTest, SaveSetsTheWriteTimeAndKeepsPermissions) {
  dir_.Write("old.html", "old");
  ASSERT_EQ(0, ::chmod(Path("old.html").c_str(), 0640));
  // A time far in the past makes it visible if the save carries the old file's time over.
  SetModifiedTime("old.html", LocalTime(2001, 1, 1, 12, 0, 0));
  const std::time_t before = std::time(nullptr);
  fs_.SaveTextFile(Path("old.html"), "new");
  fs_.SaveTextFile(Path("new.html"), "new");

  struct stat info {};
  ASSERT_EQ(0, ::stat(Path("old.html").c_str(), &info));
  EXPECT_GE(info.st_mtime, before);
  EXPECT_EQ(0640u, ModeOf("old.html"));
  // The umask can be read only by setting it, so it is cleared for a moment and put back on the
  // next line.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A new file gets ordinary creation permissions: with a umask of 022, 0666 becomes 0644.
  EXPECT_EQ(0666u & ~mask, ModeOf("new.html"));
  // The expected date is derived from the time stat reported for the same file, so the comparison
  // does not depend on when the save ran.
  EXPECT_EQ(DosDateFromLocalTime(info.st_mtime),
            GetFileDate(fs_, Path("old.html")));
}

TEST_F(PosixFileSystemTest, GetFileDateInTwoSecondSteps) {
  struct Case {
    const char* name;
    // These are local times, since the file date is packed from local time; the limits of 1980 and
    // 2107 therefore fall at local midnight.
    int year, month, day, hour, minute, second;
    bool valid;
    const char* reason;
  } cases[] = {
      {"even second", 2021, 6, 15, 10, 20, 10, true, ""},
      {"odd second joins the step before", 2021, 6, 15, 10, 20, 11, true, ""},
      {"first moment of 1980", 1980, 1, 1, 0, 0, 0, true, ""},
      {"last moment of 2107", 2107, 12, 31, 23, 59, 59, true, ""},
      {"last moment of 1979", 1979, 12, 31, 23, 59, 59, false,
       "date before 1980"},
      {"first moment of 2108", 2108, 1, 1, 0, 0, 0, false, "date after 2107"},
  };
  dir_.Write("page.html", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetModifiedTime("page.html", LocalTime(c.year, c.month, c.day, c.hour,
                                           c.minute, c.second));
    // A regular file whose time does not fit a DOS date does not count as a file here, so IsFile
    // and GetFileDate have to agree.
    EXPECT_EQ(c.valid, IsFile(fs_, Path("page.html")));
    const std::optional<Error> error =
        ErrorOf([&] { GetFileDate(fs_, Path("page.html")); });
    if (c.valid) {
      EXPECT_EQ(std::nullopt, error);
      EXPECT_EQ(Packed(c.year, c.month, c.day, c.hour, c.minute, c.second),
                GetFileDate(fs_, Path("page.html")));
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_STREQ("Invalid argument to date encode", error->what());
      EXPECT_EQ(c.reason, error->system_text());
    }
  }

  // Second 11 halves to 5 and second 12 to 6, so the date of the odd second sorts before that of
  // the next even one. This is what lets dates be compared for age, in steps of two seconds.
  const std::time_t base = LocalTime(2021, 6, 15, 10, 20, 10);
  SetModifiedTime("page.html", base + 1);
  const FileDate odd = GetFileDate(fs_, Path("page.html"));
  SetModifiedTime("page.html", base + 2);
  EXPECT_LT(odd, GetFileDate(fs_, Path("page.html")));
}

TEST_F(PosixFileSystemTest, GetFileDateOfNoFileSaysWhy) {
  MakeSubfolder("folder.html");
  dir_.Write("file.html", "x");
  ASSERT_EQ(0, ::mkfifo(Path("pipe.html").c_str(), 0644));
  struct Case {
    const char* name;
    // Looking up a folder or a pipe succeeds, so there is no system error to quote and the reason
    // comes from the kind of item found. The other cases carry the text of the failed look-up.
    const char* reason;
  } cases[] = {
      {"folder.html", "Is a directory"},
      {"folder.html/", "Is a directory"},
      {"missing.html", "No such file or directory"},
      {"missing/a.html", "No such file or directory"},
      {"file.html/a.html", "Not a directory"},
      {"pipe.html", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Error> error =
        ErrorOf([&] { GetFileDate(fs_, Path(c.name)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("Invalid argument to date encode", error->what());
    EXPECT_EQ(Path(c.name), error->path());
    EXPECT_EQ(c.reason, error->system_text());
  }
}

TEST_F(PosixFileSystemTest, FactsComeFromOneLookUpAtFullResolution) {
  dir_.Write("a.html", "x");
  dir_.Write("ro.html", "x");
  ASSERT_EQ(0, ::chmod(Path("ro.html").c_str(), 0444));
  MakeSubfolder("folder");
  ASSERT_EQ(0, ::mkfifo(Path("pipe").c_str(), 0644));
  // Links are followed: the link has to show the kind and the time of the file it points to.
  ASSERT_EQ(0, ::symlink(Path("a.html").c_str(), Path("link").c_str()));
  const std::time_t seconds = LocalTime(2021, 6, 15, 10, 20, 10);
  const timespec times[2] = {{seconds, 123456789}, {seconds, 123456789}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path("a.html").c_str(), times, 0));
  using Kind = FileFacts::Kind;
  struct Case {
    const char* name;
    Kind kind;
    bool read_only;
    // The errno of the look-up, or 0 if it succeeded. It keeps apart two ways of being missing: no
    // such name, and a path that runs through a file.
    int error;
  } cases[] = {
      {"a.html", Kind::kFile, false, 0},
      {"link", Kind::kFile, false, 0},
      {"ro.html", Kind::kFile, true, 0},
      {"folder", Kind::kFolder, false, 0},
      {"pipe", Kind::kOther, false, 0},
      {"missing", Kind::kMissing, false, ENOENT},
      {"a.html/b", Kind::kMissing, false, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileFacts facts = fs_.GetFileFacts(Path(c.name));
    EXPECT_EQ(c.kind, facts.kind);
    EXPECT_EQ(c.read_only, facts.read_only);
    EXPECT_EQ(c.error, facts.error);
  }
  // A file time counts nanoseconds since the epoch. Converting to FileTime before multiplying
  // makes the product use that type, and the odd 123456789 shows whether anything was rounded on
  // the way.
  const FileTime expected = FileTime{seconds} * 1000000000 + 123456789;
  EXPECT_EQ(expected, fs_.GetFileFacts(Path("a.html")).time);
  EXPECT_EQ(expected, fs_.GetFileFacts(Path("link")).time);
  // The year 2021 lies within 1980 to 2107, so the time can be packed as a DOS date.
  EXPECT_TRUE(fs_.GetFileFacts(Path("a.html")).dos_dated);
  // A listing hands the same facts along.
  for (const ListItem& item : fs_.ListFolder(dir_.path(), "*.html", 0x3F)) {
    if (item.name == "a.html") {
      EXPECT_EQ(expected, item.facts.time);
    }
  }
}

// A named pipe would stall the read until a writer came, and a device such
// as /dev/zero never ends; both are refused before a byte is read. A stall
// ends the test binary by the alarm instead of hanging it.
TEST_F(PosixFileSystemTest, ReadingAPipeSocketOrDeviceFailsAtOnce) {
  ASSERT_EQ(0, ::mkfifo(Path("pipe.html").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("/dev/zero", Path("zero.html").c_str()));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = Path("socket.html");
  // The address holds a short fixed array. The size has to be strictly smaller so that the copy
  // below also has room for the terminating zero.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address),
                      sizeof address));
  ::alarm(20);
  // The device is reached through a symbolic link, so the kind has to be judged on the link's
  // target, not on the link.
  for (const char* name : {"pipe.html", "zero.html", "socket.html"}) {
    SCOPED_TRACE(name);
    const std::optional<Error> error =
        ErrorOf([&] { fs_.ReadFileBytes(Path(name)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("File access denied", error->what());
    EXPECT_EQ(5, error->code());
    EXPECT_EQ(Path(name), error->path());
    EXPECT_EQ("not a regular file", error->system_text());
    const std::optional<Error> date_error =
        ErrorOf([&] { GetFileDate(fs_, Path(name)); });
    // Asking for the date must give the same reason as reading, so both treat these items alike.
    ASSERT_TRUE(date_error.has_value());
    EXPECT_EQ("not a regular file", date_error->system_text());
  }
  ::alarm(0);
  ::close(sock);
}

// A listed file is read on the listing's facts: never more than the listed
// size, and without waiting, whatever took its place since.
TEST_F(PosixFileSystemTest, AListedFileIsReadUpToItsListedSize) {
  struct Case {
    const char* name;
    // Runs between the look-up and the read, standing for another process that changes the file in
    // that gap.
    std::function<void(const std::string&)> change;
    std::string expected;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, "hello"},
      {"appended to",
       [](const std::string& path) {
         std::ofstream(path, std::ios::app) << " world";
       },
       "hello"},
      {"replaced by a pipe",
       [](const std::string& path) {
         ASSERT_EQ(0, ::unlink(path.c_str()));
         ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
       },
       ""},
      {"replaced by an endless device",
       [](const std::string& path) {
         ASSERT_EQ(0, ::unlink(path.c_str()));
         ASSERT_EQ(0, ::symlink("/dev/zero", path.c_str()));
       },
       std::string(5, '\0')},
  };
  ::alarm(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("listed.html");
    ::unlink(path.c_str());
    // The unlink above has to come first: the previous case may have left a pipe or a link to a
    // device under this name, and the write would go into that instead of a new file.
    std::ofstream(path) << "hello";
    const FileFacts facts = fs_.GetFileFacts(path);
    c.change(path);
    // The listed size is 5, so the appended file still gives "hello" and the endless device gives
    // five zero bytes. A pipe without a writer gives nothing, since the read does not wait for
    // one.
    EXPECT_EQ(c.expected, fs_.ReadListedFile(path, facts));
  }
  ::alarm(0);
  // Listed without a size, as some virtual files are: read to the end.
  FileFacts sizeless;
  // Just the kind is filled in. A size left at its default must not be taken as a limit of zero
  // bytes.
  sizeless.kind = FileFacts::Kind::kFile;
  std::ofstream(Path("virtual.html")) << "all of it";
  EXPECT_EQ("all of it", fs_.ReadListedFile(Path("virtual.html"), sizeless));
}

TEST_F(PosixFileSystemTest, IsFileAndIsFolder) {
  dir_.Write("a.html", "x");
  dir_.Write("hidden/.b.html", "x");
  ASSERT_EQ(0, ::chmod(Path("a.html").c_str(), 0444));
  ASSERT_EQ(0, ::symlink(Path("hidden").c_str(), Path("link").c_str()));
  // The target of this link does not exist, so the link counts as neither a file nor a folder.
  ASSERT_EQ(0, ::symlink(Path("gone").c_str(), Path("dangling").c_str()));
  // A trailing slash is accepted after a folder but rules out a file, so "a.html/" is neither.
  // Read-only and hidden files still count as files.
  struct Case {
    const char* path;
    bool is_file;
    bool is_folder;
  } cases[] = {
      {"a.html", true, false},         {"a.html/", false, false},
      {"hidden/.b.html", true, false}, {"hidden", false, true},
      {"hidden/", false, true},        {"link", false, true},
      {"link/.b.html", true, false},   {"dangling", false, false},
      {"missing", false, false},       {"missing/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.is_file, IsFile(fs_, Path(c.path)));
    EXPECT_EQ(c.is_folder, fs_.IsFolder(Path(c.path)));
  }
  EXPECT_FALSE(IsFile(fs_, ""));
  EXPECT_FALSE(fs_.IsFolder(""));
}

TEST_F(PosixFileSystemTest, MakeFolder) {
  dir_.Write("file", "x");
  // The result says whether this call created the folder, so false covers a folder that is already
  // there as well as a real failure.
  EXPECT_TRUE(fs_.MakeFolder(Path("output/")));
  EXPECT_TRUE(fs_.IsFolder(Path("output")));
  EXPECT_FALSE(fs_.MakeFolder(Path("output/"))) << "exists already";
  EXPECT_FALSE(fs_.MakeFolder(Path("file"))) << "a file has the name";
  EXPECT_FALSE(fs_.MakeFolder(Path("missing/output/"))) << "no parent";
  // Just the last part of a path is created; a missing parent must not appear as a side effect.
  EXPECT_FALSE(fs_.IsFolder(Path("missing")));
}

TEST_F(PosixFileSystemTest, RemoveFile) {
  dir_.Write("a.html", "x");
  dir_.Write("readonly.html", "x");
  // The system decides removal by the permissions of the folder, which is writable here, so
  // keeping the read-only file is a rule of the class itself.
  ASSERT_EQ(0, ::chmod(Path("readonly.html").c_str(), 0444));
  MakeSubfolder("folder.html");
  struct Case {
    const char* path;
    bool removed;
  } cases[] = {
      {"a.html", true},        {"readonly.html", false}, {"folder.html", false},
      {"folder.html/", false}, {"missing.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.removed, fs_.RemoveFile(Path(c.path)));
  }
  EXPECT_EQ((std::vector<std::string>{"folder.html", "readonly.html"}),
            AllNames(dir_.path()));
}

// The pattern "*.htm?" accepts A.htm as well as b.html, so the final question mark may match
// nothing, but it does not accept c.htmlx. Results are sorted without regard to case: News falls
// between c.htmlx and notes.txt, where byte order would put it before b.html. The link without a
// target is left out of every listing.
TEST_F(PosixFileSystemTest, ListFolderByPatternAndMask) {
  for (const char* name :
       {"b.html", "A.htm", ".hidden.html", "readonly.html", "notes.txt",
        "c.htmlx", "News/a.html", ".git/config"}) {
    dir_.Write(name, "x");
  }
  ASSERT_EQ(0, ::chmod(Path("readonly.html").c_str(), 0444));
  MakeSubfolder("x.html");
  ASSERT_EQ(0, ::symlink(Path("gone").c_str(), Path("dangling.html").c_str()));
  constexpr std::uint32_t kFile = kArchive;
  struct Case {
    const char* name;
    const char* pattern;
    // As the cases show, 0x10 lists folders but no hidden items, 0x3F adds the hidden ones, and
    // 0x40 leaves out both folders and hidden items. Read-only files appear under all three.
    std::uint32_t mask;
    std::vector<ListItem> items;
  } cases[] = {
      {"input folder",
       "*",
       0x10,
       {{".", kFolder},
        {"..", kFolder},
        {"A.htm", kFile},
        {"b.html", kFile},
        {"c.htmlx", kFile},
        {"News", kFolder},
        {"notes.txt", kFile},
        {"readonly.html", kFile | kReadOnly},
        {"x.html", kFolder}}},
      {"category folder",
       "*.htm?",
       0x3F,
       {{".hidden.html", kFile | kHidden},
        {"A.htm", kFile},
        {"b.html", kFile},
        {"readonly.html", kFile | kReadOnly},
        {"x.html", kFolder}}},
      {"output folder",
       "*.htm?",
       0x40,
       {{"A.htm", kFile},
        {"b.html", kFile},
        {"readonly.html", kFile | kReadOnly}}},
      {"everything",
       "*",
       0x3F,
       {{".", kFolder},
        {"..", kFolder},
        {".git", kFolder | kHidden},
        {".hidden.html", kFile | kHidden},
        {"A.htm", kFile},
        {"b.html", kFile},
        {"c.htmlx", kFile},
        {"News", kFolder},
        {"notes.txt", kFile},
        {"readonly.html", kFile | kReadOnly},
        {"x.html", kFolder}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.items, fs_.ListFolder(dir_.path(), c.pattern, c.mask));
  }
  // Removes the closing slash to show that a folder may be named either way; the same three files
  // as in the output folder case are found.
  const std::string without_slash =
      dir_.path().substr(0, dir_.path().size() - 1);
  EXPECT_EQ(3u, fs_.ListFolder(without_slash, "*.htm?", 0x40).size());
  // A missing folder, a file in place of a folder and a folder without matches all give an empty
  // list. They are not errors, unlike a folder that exists but cannot be read.
  EXPECT_EQ(std::vector<ListItem>{},
            fs_.ListFolder(Path("missing/"), "*", 0x3F));
  EXPECT_EQ(std::vector<ListItem>{}, fs_.ListFolder(Path("b.html"), "*", 0x3F));
  EXPECT_EQ(std::vector<ListItem>{},
            fs_.ListFolder(Path("x.html/"), "*.htm?", 0x3F));
}

TEST_F(PosixFileSystemTest, AFolderThatCannotBeListedIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs spare file descriptors under sanitizers";
#endif
  dir_.Write("News/a.html", "x");
  const int lowest_free = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  std::optional<Error> error;
  {
    // Opening the folder takes a descriptor too, so with none to spare the listing must throw
    // instead of passing for an empty folder.
    ScopedLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest_free));
    ASSERT_TRUE(limit.ok());
    error = ErrorOf([&] { fs_.ListFolder(Path("News/"), "*.htm?", 0x3F); });
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ("Too many open files", error->what());
  EXPECT_EQ(Path("News/"), error->path());
  EXPECT_EQ("Too many open files", error->system_text());
  // The same call succeeds once the limit is gone, which shows that the descriptors and not the
  // folder caused the error.
  EXPECT_EQ(1u, fs_.ListFolder(Path("News/"), "*.htm?", 0x3F).size());
}

TEST_F(PosixFileSystemTest, AFolderThatPermissionKeepsClosedIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser bypasses permissions";
  dir_.Write("Closed/a.html", "x");
  dir_.Write("ReadOnly/a.html", "x");
  // With no permissions at all, even opening the folder fails. The second folder covers the later
  // failure, after its names have been read.
  ASSERT_EQ(0, ::chmod(Path("Closed").c_str(), 0));
  // Names can be read, but the items cannot be looked at.
  ASSERT_EQ(0, ::chmod(Path("ReadOnly").c_str(), 0444));
  for (const char* folder : {"Closed/", "ReadOnly/"}) {
    SCOPED_TRACE(folder);
    const std::optional<Error> error =
        ErrorOf([&] { fs_.ListFolder(Path(folder), "*.htm?", 0x3F); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ("File access denied", error->what());
    // The error names the folder that was asked for, even where it was an item inside that could
    // not be looked at.
    EXPECT_EQ(Path(folder), error->path());
    EXPECT_EQ("Permission denied", error->system_text());
  }
}

TEST_F(PosixFileSystemTest, RemoveTemporaryFilesTakesOnlyItsOwn) {
  // A temporary name is a dot, a name that fits the pattern, another dot and six letters or
  // digits. The last entry shows that the pattern ignores case.
  const std::vector<std::string> temporary = {
      ".a.html.Ab12Cd", ".index.html.x9Y8z7", ".B.HTM.000000"};
  // Near misses: endings of three, five or seven characters, a missing leading dot, and inner
  // names that do not fit the pattern.
  const std::vector<std::string> kept = {
      ".a.html.bak",  ".a.html.Ab12C", ".a.html.Ab12Cd7", ".hidden",
      "a.html",       "a.html.Ab12Cd", ".style.css.Ab12Cd",
      ".data.txt.Qw3Er5"};
  for (const std::string& name : temporary) dir_.Write(name, "torn");
  for (const std::string& name : kept) dir_.Write(name, "mine");
  // Has the form of a temporary name but is a folder, so it must stay.
  MakeSubfolder(".folder.html.Zz99Zz");
  std::vector<std::string> after = kept;
  after.push_back(".folder.html.Zz99Zz");
  std::sort(after.begin(), after.end());

  fs_.RemoveTemporaryFiles(dir_.path(), {"*.htm?"});

  EXPECT_EQ(after, AllNames(dir_.path()));
  fs_.RemoveTemporaryFiles(Path("missing/"), {"*.htm?"});  // no error
}

TEST_F(PosixFileSystemTest, SaveModesWriteTheBytesWithTheRightMode) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct Case {
    const char* name;
    // In the create mode a file may have appeared since the caller looked; it is written over and
    // its permissions are kept, as in the other modes.
    SaveMode mode;
    mode_t old_mode;  // 0: no old file
    mode_t new_mode;
  } cases[] = {
      {"create a new file", SaveMode::kCreate, 0, 0666 & ~mask},
      {"create where a file has appeared", SaveMode::kCreate, 0640, 0640},
      {"replace a file", SaveMode::kReplace, 0640, 0640},
      {"replace, keeping bits the mask would take", SaveMode::kReplace, 0666,
       0666},
      {"replace an executable", SaveMode::kReplace, 0755, 0755},
      {"durable new file", SaveMode::kDurable, 0, 0666 & ~mask},
      {"durable over a file", SaveMode::kDurable, 0604, 0604},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "f" + std::to_string(n++) + ".html";
    if (c.old_mode != 0) {
      // Longer than the new text, so a tail left from the old content would show.
      dir_.Write(name, "a longer old text");
      ASSERT_EQ(0, ::chmod(Path(name).c_str(), c.old_mode));
    }
    fs_.SaveTextFile(Path(name), "new", c.mode);
    EXPECT_EQ("new", dir_.Read(name));
    // Keeping 0666 under a umask of 022 needs more than creating a file with that mode, since
    // creation alone would give 0644.
    EXPECT_EQ(c.new_mode, ModeOf(name));
  }
  EXPECT_EQ(static_cast<std::size_t>(n), AllNames(dir_.path()).size())
      << "a temporary file was left behind";
}

// A replace on facts the caller took acts on those facts: it keeps their
// permissions and refuses what they show as a folder or read-only, without
// a look-up of its own.
TEST_F(PosixFileSystemTest, AReplaceOnLookedUpFactsTrustsThem) {
  dir_.Write("page.html", "old");
  ASSERT_EQ(0, ::chmod(Path("page.html").c_str(), 0640));
  FileFacts facts = fs_.GetFileFacts(Path("page.html"));
  fs_.ReplaceLookedUpFile(Path("page.html"), "new", facts);
  EXPECT_EQ("new", dir_.Read("page.html"));
  EXPECT_EQ(0640u, ModeOf("page.html"));

  struct Case {
    const char* name;
    FileFacts::Kind kind;
    bool read_only;
    const char* reason;
  } refusals[] = {
      {"a folder", FileFacts::Kind::kFolder, false, "Is a directory"},
      {"a read-only file", FileFacts::Kind::kFile, true, "Permission denied"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    // The facts are changed in memory while the file on disk stays plain and writable, so a
    // refusal can come from nothing but the facts passed in.
    facts.kind = c.kind;
    facts.read_only = c.read_only;
    const std::optional<Error> error = ErrorOf(
        [&] { fs_.ReplaceLookedUpFile(Path("page.html"), "newer", facts); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(c.reason, error->system_text());
    EXPECT_EQ("new", dir_.Read("page.html"));
  }
  EXPECT_EQ(1u, AllNames(dir_.path()).size()) << "a temporary file was left";
}

// Replaced files are held open until threads of the object's own close
// them; none may stay open once the object is gone.
TEST_F(PosixFileSystemTest, ReplacedFilesAreLetGoWhenTheObjectIsGone) {
  // The iterator opens a descriptor of its own and counts it, but it does so in both counts, so
  // the comparison still holds. The folder /proc/self/fd is specific to Linux.
  const auto open_descriptors = [] {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return std::distance(begin(fds), end(fds));
  };
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::to_string(i));
    dir_.Write(names.back(), "old");
  }
  const auto before = open_descriptors();
  {
    // A separate object is used because the fixture's own one lives until the test ends; this one
    // is destroyed at the closing brace, before the second count.
    PosixFileSystem fs;
    for (const std::string& name : names) fs.SaveTextFile(Path(name), "new");
  }
  // Equal counts require the destructor to wait until its threads have closed every file they
  // still held.
  EXPECT_EQ(before, open_descriptors());
  for (const std::string& name : names) ASSERT_EQ("new", dir_.Read(name));
  EXPECT_EQ(names.size(), AllNames(dir_.path()).size());
}

TEST_F(PosixFileSystemTest, AFailedCreateLeavesNoFile) {
  std::optional<Error> error;
  {
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ScopedLimit limit(RLIMIT_FSIZE, 4);
    ASSERT_TRUE(limit.ok());
    // In the create mode there is no old file to fall back on, so the part already written must be
    // removed. The empty folder at the end shows that neither it nor a temporary file remains.
    error = ErrorOf([&] {
      fs_.SaveTextFile(Path("new.html"), "a much longer new page",
                       SaveMode::kCreate);
    });
    std::signal(SIGXFSZ, old_handler);
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ("I/O error 27", error->what());
  EXPECT_EQ("File too large", error->system_text());
  EXPECT_EQ(std::vector<std::string>{}, AllNames(dir_.path()));
}

TEST_F(PosixFileSystemTest, FullPathResolvesAgainstTheWorkingDirectory) {
  ScopedWorkingDirectory in_dir(dir_.path());
  // With a null buffer getcwd allocates the result, which the caller must free. Asking the system
  // also gives the path with links resolved, which may differ from the name under which the folder
  // was entered.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(nullptr, cwd);
  const std::string here = cwd;
  std::free(cwd);
  // None of these files is created first, so the path is worked out without the file having to
  // exist. A leading "./" disappears, and an absolute path comes back unchanged.
  EXPECT_EQ(here + "/data.txt", fs_.FullPath("./data.txt"));
  EXPECT_EQ(here + "/data.txt", fs_.FullPath("data.txt"));
  EXPECT_EQ(here + "/output/a.html", fs_.FullPath("./output/a.html"));
  EXPECT_EQ("/etc/data.txt", fs_.FullPath("/etc/data.txt"));
}

}  // namespace
}  // namespace site
