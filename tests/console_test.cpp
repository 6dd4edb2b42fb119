// End-to-end runs of the tarnwell-build program on real sites in a
// temporary folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace site {
namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, n);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Starts tarnwell-build in `folder` with `args`; stdout goes to a pipe,
// stderr to a file. `while_running` may act on the child before it is
// reaped; it gets the child's pid and the pipe's read end.
Result RunBuildProgram(const std::string& folder, const std::vector<std::string>& args,
           const std::function<void(pid_t, int)>& while_running = {}) {
  int out[2];
  if (pipe(out) != 0) return {};
  const std::string err_path = folder + ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out[1], 1);
    dup2(err, 2);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(TARNWELL_BUILD_EXE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  if (while_running) while_running(pid, out[0]);
  Result result;
  result.out = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* f = fopen(err_path.c_str(), "rb");
  if (f != nullptr) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) result.err.append(buffer, n);
    fclose(f);
  }
  return result;
}

struct ConsoleTest : testing::Test {
  ConsoleTest() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      site_.Write(std::string("templates/") + name, "<!-- template -->");
    }
    site_.Write("templates/header.html", "<head><title>Site</title></head>");
  }

  void AddPage(const std::string& path, const std::string& title) {
    site_.Write("input/" + path,
                "<html><head><title>" + title +
                    "</title></head><body><p>Text</p></body></html>");
  }

  TempDir site_;
  TempDir elsewhere_;
};

TEST_F(ConsoleTest, BuildsTheSiteOfTheFolderGivenWithDashC) {
  AddPage("News/a.html", "First");
  AddPage("Notes/b.html", "");

  const Result result = RunBuildProgram(elsewhere_.path(), {"-C", site_.path()});

  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_TRUE(lines[0].starts_with("Started work @ ")) << lines[0];
  EXPECT_EQ(lines[1], "Adding/updating ./input/News/a.html");
  EXPECT_EQ(lines[2], "Adding/updating ./input/Notes/b.html");
  EXPECT_EQ(lines[3], "! No TITLE found in ./input/Notes/b.html");
  EXPECT_TRUE(lines[4].starts_with("Finished work @ ")) << lines[4];
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(site_.Read("data.txt"),
            "a.html=News#First\r\n"
            "b.html=Notes#(This document has no TITLE section!)\r\n");
  EXPECT_NE(site_.Read("output/index.html").find("<a href=\"a.html\">First</a>"),
            std::string::npos);
  EXPECT_EQ(site_.Read("output/a.html").find("<head><title>First</title>\t"),
            0u);
}

TEST_F(ConsoleTest, BuildsTheCurrentFolderByDefault) {
  AddPage("News/a.html", "First");
  RunBuildProgram(site_.path(), {});

  const Result second = RunBuildProgram(site_.path(), {});

  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Lines(second.out)[1], "No change for ./input/News/a.html");
}

TEST_F(ConsoleTest, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    const char* name;
    const char* remove;  // below the site
    int status;
    const char* last_line;
    const char* error;
  } cases[] = {
      {"no input folder", "input", 1, "./input/ does not exist", ""},
      {"no category", "input/News", 1,
       "No sub-directory(ies) found under ./input/", ""},
      {"missing template", "templates/footer.html", 2, "",
       "tarnwell-build: File not found: ./templates/footer.html\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir site;
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      site.Write(std::string("templates/") + name, "t");
    }
    site.Write("input/News/a.html", "<title>A</title>");
    ASSERT_EQ(std::system(("rm -rf '" + site.path() + c.remove + "'").c_str()), 0);

    const Result result = RunBuildProgram(site.path(), {});

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.error);
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Started work @ "));
    if (*c.last_line != '\0') {
      EXPECT_EQ(lines.back(), c.last_line);
    }
  }
}

TEST_F(ConsoleTest, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_has;
    const char* err_has;
  } cases[] = {
      {{"--help"}, 0, "Usage: tarnwell-build [-C DIR]", ""},
      {{"--version"}, 0, "tarnwell-build ", ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"site"}, 2, "", "unexpected argument 'site'"},
      {{"-C"}, 2, "", "option '-C' needs a folder"},
      {{"-C", "/nonexistent/folder"}, 2, "", "cannot enter folder /nonexistent/folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Result result = RunBuildProgram(site_.path(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << result.err;
    EXPECT_FALSE(result.out.starts_with("Started work"));
  }
}

TEST_F(ConsoleTest, AnInterruptCancelsTheRunLikeTheCancelButton) {
  // More log than a pipe holds: the program blocks writing to the pipe we
  // do not read yet, so the interrupt surely arrives during the run.
  constexpr int kPages = 3000;
  for (int i = 0; i < kPages; ++i) {
    AddPage("News/page" + std::to_string(i) + ".html", "P");
  }

  const Result result = RunBuildProgram(site_.path(), {}, [](pid_t pid, int out) {
    for (int waited = 0; waited < 10000; waited += 5) {
      int pending = 0;
      ioctl(out, FIONREAD, &pending);
      if (pending >= 60000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGINT);
    kill(pid, SIGINT);  // a second interrupt while stopping changes nothing
  });

  EXPECT_EQ(result.status, 130) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Hit Cancel: Stopping.");
  EXPECT_LT(lines.size(), static_cast<size_t>(kPages));
  EXPECT_FALSE(access((site_.path() + "data.txt").c_str(), F_OK) == 0);
  EXPECT_FALSE(access((site_.path() + "output/index.html").c_str(), F_OK) == 0);
}

}  // namespace
}  // namespace site
