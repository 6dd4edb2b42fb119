// End-to-end runs of tarnwell-build --watch: it builds, notices changes to
// pages, categories and templates, builds again, and ends on an interrupt.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

struct ConsoleWatchTest : testing::Test {
  ConsoleWatchTest() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      site_.Write(std::string("templates/") + name, "<!-- template -->");
    }
  }

  // Saves a page as editors do: written beside it, then renamed over it.
  void SavePage(const std::string& path, const std::string& title) {
    SaveText(path, "<title>" + title + "</title><p>Text</p>");
  }
  void SaveText(const std::string& path, const std::string& text) {
    elsewhere_.Write("page.html", text);
    ASSERT_EQ(std::rename((elsewhere_.path() + "page.html").c_str(),
                          (site_.path() + "input/" + path).c_str()),
              0);
  }

  // Makes an output page older than any source, so that its page is stale
  // whatever the resolution of the dates compared.
  void Age(const std::string& relative) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (site_.path() + relative).c_str(), old, 0),
              0);
  }

  // Reads until `part` has been printed `times` times on `stream`.
  static bool SeeTimes(BuildProgram& program, bool on_err,
                       const std::string& part, int times) {
    return program.ReadUntil(
        [&](const std::string& out, const std::string& err) {
          return CountOf(on_err ? err : out, part) >= times;
        });
  }

  TempDir site_;
  TempDir elsewhere_;
};

TEST_F(ConsoleWatchTest, BuildsAgainAfterEachChangeUntilInterrupted) {
  site_.Write("input/News/a.html", "<title>A</title>");
  site_.Write("input/News/b.html", "<title>B</title>");
  BuildProgram program(site_.path(), {"--watch"});
  ASSERT_TRUE(SeeTimes(program, true, "2 pages: 2 rebuilt", 1))
      << program.err();

  // A page edited: that page only is rebuilt.
  Age("output/a.html");
  SavePage("News/a.html", "A2");
  ASSERT_TRUE(SeeTimes(program, true, "2 pages: 1 rebuilt, 1 unchanged", 1))
      << program.out() << program.err();
  EXPECT_EQ(CountOf(program.out(), "Adding/updating ./input/News/a.html"), 2);
  EXPECT_EQ(CountOf(program.out(), "Adding/updating ./input/News/b.html"), 1);

  // A new category, and a page in it.
  ASSERT_EQ(mkdir((site_.path() + "input/Notes").c_str(), 0755), 0);
  SavePage("Notes/c.html", "C");
  ASSERT_TRUE(SeeTimes(program, true, "3 pages: 1 rebuilt, 2 unchanged", 1))
      << program.out() << program.err();
  EXPECT_EQ(CountOf(program.out(), "Adding/updating ./input/Notes/c.html"), 1);

  // A page saved in the new category later is seen too.
  SavePage("Notes/d.html", "D");
  ASSERT_TRUE(SeeTimes(program, true, "4 pages: 1 rebuilt, 3 unchanged", 1))
      << program.out() << program.err();
  EXPECT_NE(site_.Read("output/index.html").find("<a href=\"d.html\">D</a>"),
            std::string::npos);

  kill(program.pid(), SIGINT);
  const ProgramResult result = program.Finish();
  EXPECT_EQ(result.status, 130) << result.err;
  // The watch said so once; then one summary per build.
  EXPECT_TRUE(result.err.starts_with(
      "tarnwell-build: watching " +
      site_.path().substr(0, site_.path().size() - 1) + " (Ctrl-C to stop)\n"))
      << result.err;
  EXPECT_EQ(CountOf(result.err, "tarnwell-build: "),
            1 + CountOf(result.err, " rebuilt, "));
}

// After its first build, a watch logs what changed: the pages it rebuilt and
// their warnings (the summary says the rest); -v keeps each log whole.
TEST_F(ConsoleWatchTest, LogsOnlyWhatChangedAfterTheFirstBuild) {
  site_.Write("input/News/a.html", "<title>A</title>");
  site_.Write("input/News/b.html", "<title>B</title>");
  struct Case {
    std::vector<std::string> args;
    bool whole;
  } cases[] = {{{"--watch"}, false},
               {{"--watch", "-v"}, true},
               {{"--verbose", "--watch"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    BuildProgram program(site_.path(), c.args);
    // The first build's log is whole.
    ASSERT_TRUE(program.ReadUntil([](const std::string& out,
                                     const std::string& err) {
      return CountOf(out, "Finished work @ ") == 1 &&
             CountOf(err, " pages: ") == 1;
    })) << program.out()
        << program.err();
    EXPECT_EQ(CountOf(program.out(), "./input/News/"), 2) << program.out();
    const std::size_t first = program.out().size();

    Age("output/a.html");
    SaveText("News/a.html", "<p>No title now</p>");
    ASSERT_TRUE(SeeTimes(program, true,
                         "2 pages: 1 rebuilt, 1 unchanged, 1 without", 1))
        << program.out() << program.err();
    ASSERT_TRUE(program.ReadUntil([first](const std::string& out,
                                          const std::string&) {
      return CountOf(out.substr(first), "! No TITLE found in ") == 1;
    })) << program.out();
    kill(program.pid(), SIGINT);
    const ProgramResult result = program.Finish();
    const std::string later = result.out.substr(first);
    if (c.whole) {
      EXPECT_TRUE(later.starts_with("Started work @ ")) << later;
      EXPECT_EQ(CountOf(later, "No change for ./input/News/b.html\n"), 1)
          << later;
      EXPECT_EQ(CountOf(later, "Finished work @ "), 1) << later;
    } else {
      EXPECT_EQ(later,
                "Adding/updating ./input/News/a.html\n"
                "! No TITLE found in ./input/News/a.html\n");
    }
    EXPECT_EQ(result.status, 130) << result.err;
    SaveText("News/a.html", "<title>A</title>");
  }
}

TEST_F(ConsoleWatchTest, BuildsWhileChangesGoOnWithoutAPause) {
  site_.Write("input/News/a.html", "<title>A</title>");
  BuildProgram program(site_.path(), {"--watch"});
  ASSERT_TRUE(SeeTimes(program, false, "Finished work @ ", 1)) << program.err();

  // A file written every 20 ms for 6 s never settles; a build still comes
  // about a second after the first write.
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      site_.Write("input/News/log.html",
                  "<title>Log " + std::to_string(i) + "</title>");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writing = false;
  });
  // Each build ends with its summary; later builds log no finishing line.
  const bool built = SeeTimes(program, true, " rebuilt, ", 2);
  const bool while_writing = writing;
  writer.join();

  EXPECT_TRUE(built) << program.err();
  EXPECT_TRUE(while_writing) << "the build waited for the writes to end";
  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.Finish().status, 130);
}

// Files under static/, at any depth and in folders made after the start,
// are published when they change and removed when they go.
TEST_F(ConsoleWatchTest, PublishesStaticFilesAsTheyChange) {
  site_.Write("input/News/a.html", "<title>A</title>");
  site_.Write("static/site.css", "body{}");
  BuildProgram program(site_.path(), {"--watch"});
  ASSERT_TRUE(
      SeeTimes(program, true, "static files: 1 published, 0 removed", 1))
      << program.err();

  ASSERT_EQ(mkdir((site_.path() + "static/img").c_str(), 0755), 0);
  site_.Write("static/img/logo.svg", "<svg/>");
  ASSERT_TRUE(
      SeeTimes(program, true, "static files: 1 published, 0 removed", 2))
      << program.out() << program.err();
  EXPECT_EQ(site_.Read("output/img/logo.svg"), "<svg/>");
  EXPECT_EQ(CountOf(program.out(), "Publishing ./static/img/logo.svg"), 1);

  ASSERT_EQ(unlink((site_.path() + "static/site.css").c_str()), 0);
  ASSERT_TRUE(
      SeeTimes(program, true, "static files: 0 published, 1 removed", 1))
      << program.out() << program.err();
  EXPECT_EQ(CountOf(program.out(), "Removing ./output/site.css"), 1);

  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.Finish().status, 130);
}

// In the folders layout pages lie at any depth: a folder made deep down,
// a page saved in it, and the folder renamed are each seen.
TEST_F(ConsoleWatchTest, SeesPagesAtAnyDepthInTheFoldersLayout) {
  site_.Write("tarnwell.toml", "[build]\nlayout = \"folders\"\n");
  site_.Write("input/en/a.html", "<title>A</title>");
  BuildProgram program(site_.path(), {"--watch"});
  ASSERT_TRUE(SeeTimes(program, true, "1 page: 1 rebuilt", 1)) << program.err();

  ASSERT_EQ(mkdir((site_.path() + "input/en/guide").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((site_.path() + "input/en/guide/deep").c_str(), 0755), 0);
  SavePage("en/guide/deep/b.html", "B");
  ASSERT_TRUE(SeeTimes(program, true, "2 pages: 1 rebuilt, 1 unchanged", 1))
      << program.out() << program.err();
  EXPECT_NE(site_.Read("output/en/guide/deep/b.html").find("B"),
            std::string::npos);

  ASSERT_EQ(std::rename((site_.path() + "input/en/guide").c_str(),
                        (site_.path() + "input/en/howto").c_str()),
            0);
  ASSERT_TRUE(SeeTimes(program, true, "removed from output/", 1))
      << program.out() << program.err();
  EXPECT_NE(site_.Read("output/en/howto/deep/b.html").find("B"),
            std::string::npos);
  struct stat info;
  EXPECT_NE(stat((site_.path() + "output/en/guide").c_str(), &info), 0);

  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.Finish().status, 130);
}

// The settings file is a source too: saving it in place or renaming a copy
// over it builds again with the new settings.
TEST_F(ConsoleWatchTest, BuildsAgainWhenTheSettingsChange) {
  site_.Write("input/News/a.html", "<title>A</title>");
  BuildProgram program(site_.path(), {"--watch"});
  ASSERT_TRUE(SeeTimes(program, true, "1 page: 1 rebuilt", 1)) << program.err();

  site_.Write("tarnwell.toml", "[site]\nurl = \"https://a.example/\"\n");
  ASSERT_TRUE(SeeTimes(program, true, "1 page: 0 rebuilt, 1 unchanged", 1))
      << program.out() << program.err();
  EXPECT_NE(site_.Read("output/sitemap.xml").find("https://a.example/a.html"),
            std::string::npos);

  elsewhere_.Write("tarnwell.toml", "[site]\nurl = \"https://b.example/\"\n");
  ASSERT_EQ(std::rename((elsewhere_.path() + "tarnwell.toml").c_str(),
                        (site_.path() + "tarnwell.toml").c_str()),
            0);
  ASSERT_TRUE(SeeTimes(program, true, "1 page: 0 rebuilt, 1 unchanged", 2))
      << program.out() << program.err();
  EXPECT_NE(site_.Read("output/sitemap.xml").find("https://b.example/a.html"),
            std::string::npos);

  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.Finish().status, 130);
}

TEST_F(ConsoleWatchTest, KeepsWatchingAfterARunThatStoppedOrFailed) {
  BuildProgram program(site_.path(), {"--watch", "--quiet"});
  ASSERT_TRUE(SeeTimes(program, true, "stopped: ./input/ does not exist", 1))
      << program.err();

  ASSERT_EQ(mkdir((site_.path() + "input").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((site_.path() + "input/News").c_str(), 0755), 0);
  ASSERT_EQ(unlink((site_.path() + "templates/footer.html").c_str()), 0);
  SavePage("News/a.html", "A");
  ASSERT_TRUE(
      SeeTimes(program, true, "File not found: ./templates/footer.html", 1))
      << program.err();

  site_.Write("templates/footer.html", "<!-- footer -->");
  ASSERT_TRUE(program.ReadUntil([this](const std::string&, const std::string&) {
    return access((site_.path() + "data.txt").c_str(), F_OK) == 0;
  }));

  kill(program.pid(), SIGTERM);
  const ProgramResult result = program.Finish();
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace site
