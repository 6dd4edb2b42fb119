/*
 * Checks that a file is opened only when it really lies below the given folder, whatever symlinks
 * or parent segments the path holds. Both openers, OpenFileBeneath and OpenFileBeneathByRealPath,
 * go through the same table over the same tree and must give the same results. ReadOpened turns
 * the descriptor they return into text, so a row can tell the right file from a wrong one and from
 * a refusal.
 */
#include "preview/open_beneath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace preview {
namespace {

// A site folder with output/ and, beside it, a secret that must never be
// served, reachable through symlinks in output/.
class OpenBeneathTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("data.txt", "secret");
    dir_.Write("output/a.html", "page");
    dir_.Write("output/css/site.css", "style");
    dir_.Write("output/css/index.html", "css index");
    // A relative target is resolved from the folder that holds the link, so this one leads from
    // output/ to the secret beside it.
    Link("../data.txt", "output/out.txt");
    Link(dir_.path() + "data.txt", "output/absolute-out.txt");
    Link("..", "output/up");
    Link("a.html", "output/same.html");
    Link("css", "output/style");
    // Opening a FIFO for reading blocks until a writer comes, so an opener that does not guard
    // against it would hang here.
    ASSERT_EQ(0, ::mkfifo((root() + "/fifo.html").c_str(), 0600));
  }

  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(0, ::symlink(target.c_str(), (dir_.path() + relative).c_str()));
  }

  std::string root() const { return dir_.path() + "output"; }

  site::TempDir dir_;
};

// What the descriptor reads, or "(refused)".
std::string ReadOpened(int fd) {
  if (fd < 0) return "(refused)";
  std::string bytes;
  char buffer[256];
  // Ends on 0, the end of the file, and on -1, an error. A folder opened by mistake therefore
  // reads as "", which still differs from "(refused)" and fails its row.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

TEST_F(OpenBeneathTest, OpensRegularFilesBelowTheFolderAndNothingElse) {
  using Opener = int (*)(const std::string&, const std::string&);
  struct Way {
    const char* name;
    Opener open;
  } ways[] = {{"kernel", OpenFileBeneath},
              {"realpath", OpenFileBeneathByRealPath}};
  struct Case {
    const char* name;
    const char* relative;
    const char* read;
  } cases[] = {
      {"a file", "a.html", "page"},
      {"a file in a folder", "css/site.css", "style"},
      {"a symlink to a file inside", "same.html", "page"},
      {"a path through a symlinked folder inside", "style/site.css", "style"},
      {"a missing file", "b.html", "(refused)"},
      {"a folder", "css", "(refused)"},
      {"a FIFO", "fifo.html", "(refused)"},
      {"a parent segment", "../data.txt", "(refused)"},
      {"a parent segment inside", "css/../../data.txt", "(refused)"},
      {"a symlink out of the folder", "out.txt", "(refused)"},
      {"an absolute symlink out of the folder", "absolute-out.txt",
       "(refused)"},
      {"a path through a symlink out", "up/data.txt", "(refused)"},
  };
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      EXPECT_EQ(c.read, ReadOpened(way.open(root(), c.relative)));
    }
  }
}

// Both report a folder that does not exist as -1, like any other refusal.
TEST_F(OpenBeneathTest, AMissingFolderServesNothing) {
  EXPECT_EQ(-1, OpenFileBeneath(dir_.path() + "nothing", "a.html"));
  EXPECT_EQ(-1, OpenFileBeneathByRealPath(dir_.path() + "nothing", "a.html"));
}

}  // namespace
}  // namespace preview
