// End-to-end runs of the tarnwell-build program on real sites in a
// temporary folder: the build, its options, its summary and its exit status.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

// A final newline adds no empty entry, so back() is the last line printed. Empty text gives an
// empty list, which the callers rule out before they use an index or back().
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets a file's modification time `seconds` from now.
void SetAge(const std::string& path, int seconds) {
  // A negative value puts the file in the past, a positive one in the future. Tests set the order
  // of files this way instead of sleeping between writes.
  const timespec when = {time(nullptr) + seconds, 0};
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The summary line with its duration replaced by "T", so it can be compared
// whole.
std::string WithoutDuration(const std::string& text) {
  // The pattern asks for exactly two decimals, so ", in 0.41 s;" becomes ", in T s;", while a
  // duration in another form stays and fails the comparison.
  return std::regex_replace(text, std::regex(", in [0-9]+\\.[0-9]{2} s;"),
                            ", in T s;");
}

// googletest makes a new fixture for each test, so each starts with two fresh temporary folders
// and a site that has its five templates but no pages and no earlier build. Tests add what they
// need, run the real program and look at its output, its status and the files it leaves.
struct ConsoleTest : testing::Test {
  ConsoleTest() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      site_.Write(std::string("templates/") + name, "<!-- template -->");
    }
    // Replaces the header that the loop wrote: a page's title and head block need a title element
    // and a </head> to land in.
    site_.Write("templates/header.html", "<head><title>Site</title></head>");
  }

  // The path is category/name below input/. An empty title gives <title></title>, which the build
  // counts as no title.
  void AddPage(const std::string& path, const std::string& title) {
    site_.Write("input/" + path,
                "<html><head><title>" + title +
                    "</title></head><body><p>Text</p></body></html>");
  }

  // The folder's path ends in a slash, so names are joined to it without one.
  bool Exists(const std::string& relative) const {
    return access((site_.path() + relative).c_str(), F_OK) == 0;
  }

  // The summary as it names the site's index page.
  std::string Summary(const std::string& counts,
                      const std::string& warnings = "") const {
    // Describes standard error as a whole, so an extra message fails the comparison too. The T is
    // literal: compare this with the result of WithoutDuration, not with the raw text.
    return "tarnwell-build: " + counts + ", in T s; " + site_.path() +
           "output/index.html" + warnings + "\n";
  }

  TempDir site_;
  // A folder outside the site, used to start the program from elsewhere, to create new sites in
  // and to hold scripts that act as the browser opener.
  TempDir elsewhere_;
};

// Started in another folder, the program must enter the one after -C; the paths in its log are
// still relative to the site. The second page has an empty title, so it is rebuilt, named in a log
// line of its own and counted as untitled.
TEST_F(ConsoleTest, BuildsTheSiteOfTheFolderGivenWithDashC) {
  AddPage("News/a.html", "First");
  AddPage("Notes/b.html", "");

  const ProgramResult result =
      RunBuildProgram(elsewhere_.path(), {"-C", site_.path()});

  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_TRUE(lines[0].starts_with("Started work @ ")) << lines[0];
  EXPECT_EQ(lines[1], "Adding/updating ./input/News/a.html");
  EXPECT_EQ(lines[2], "Adding/updating ./input/Notes/b.html");
  EXPECT_EQ(lines[3], "! No TITLE found in ./input/Notes/b.html");
  EXPECT_TRUE(lines[4].starts_with("Finished work @ ")) << lines[4];
  EXPECT_EQ(WithoutDuration(result.err),
            Summary("2 pages: 2 rebuilt, 0 unchanged, 1 without a title"));
  // One record for each page, name=category#title, ended by CR LF. The untitled page is recorded
  // with the placeholder.
  EXPECT_EQ(site_.Read("data.txt"),
            "a.html=News#First\r\n"
            "b.html=Notes#(This document has no TITLE section!)\r\n");
  EXPECT_NE(
      site_.Read("output/index.html").find("<a href=\"a.html\">First</a>"),
      std::string::npos);
  // Position 0 shows that the page starts with the header template, its title Site replaced by
  // First; the tab shows that the head block follows directly.
  EXPECT_EQ(site_.Read("output/a.html").find("<head><title>First</title>\t"),
            0u);
}

TEST_F(ConsoleTest, EveryFormOfTheFolderOptionBuildsTheSameSite) {
  AddPage("News/a.html", "First");
  const std::string folder = site_.path();
  // The short option with its value apart, attached and after an equals sign, the long one in both
  // its forms, a closing --, and -C as the last of a group of short options.
  const std::vector<std::string> forms[] = {
      {"-C", folder},          {"-C" + folder},         {"-C=" + folder},
      {"--directory", folder}, {"--directory=" + folder}, {"-C", folder, "--"},
      {"-qC", folder},
  };
  for (const std::vector<std::string>& args : forms) {
    SCOPED_TRACE(args[0]);
    const ProgramResult result = RunBuildProgram(elsewhere_.path(), args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Exists("data.txt"));
    // data.txt must go before the next form runs, or the check above would pass on the file that
    // an earlier run left.
    ASSERT_EQ(unlink((folder + "data.txt").c_str()), 0);
  }
}

TEST_F(ConsoleTest, SummaryCountsWhatEachRunDid) {
  AddPage("News/a.html", "First");
  AddPage("News/b.html", "");
  AddPage("Notes/c.html", "Third");

  const ProgramResult first = RunBuildProgram(site_.path(), {});
  const ProgramResult second = RunBuildProgram(site_.path(), {});
  // Set 60 seconds back, this output page is older than its source, so the third run must rebuild
  // it and leave the other two.
  SetAge(site_.path() + "output/b.html", -60);
  const ProgramResult touched = RunBuildProgram(site_.path(), {});

  EXPECT_EQ(WithoutDuration(first.err),
            Summary("3 pages: 3 rebuilt, 0 unchanged, 1 without a title"));
  // The untitled page is still untitled, and still listed.
  EXPECT_EQ(WithoutDuration(second.err),
            Summary("3 pages: 0 rebuilt, 3 unchanged, 1 without a title"));
  EXPECT_EQ(WithoutDuration(touched.err),
            Summary("3 pages: 1 rebuilt, 2 unchanged, 1 without a title"));
  EXPECT_EQ(CountOf(touched.out, "Adding/updating"), 1) << touched.out;
}

TEST_F(ConsoleTest, SummaryCountsStaticFilesOnlyWhenAnyWerePublishedOrRemoved) {
  AddPage("News/a.html", "First");
  site_.Write("static/css/site.css", "body{}");
  site_.Write("static/img/logo.svg", "<svg/>");

  const ProgramResult first = RunBuildProgram(site_.path(), {});
  // Deleting the source is enough: the next run removes the published copy and does not publish
  // the unchanged stylesheet again, hence 0 published and 1 removed. The run after that does
  // neither, so its summary has no clause on static files.
  ASSERT_EQ(unlink((site_.path() + "static/img/logo.svg").c_str()), 0);
  const ProgramResult removed = RunBuildProgram(site_.path(), {});
  const ProgramResult unchanged = RunBuildProgram(site_.path(), {});

  EXPECT_EQ(WithoutDuration(first.err),
            Summary("1 page: 1 rebuilt, 0 unchanged, 0 without a title",
                    "; static files: 2 published, 0 removed"));
  EXPECT_EQ(CountOf(first.out, "Publishing ./static/css/site.css\n"), 1)
      << first.out;
  EXPECT_EQ(WithoutDuration(removed.err),
            Summary("1 page: 0 rebuilt, 1 unchanged, 0 without a title",
                    "; static files: 0 published, 1 removed"));
  EXPECT_EQ(CountOf(removed.out, "Removing ./output/img/logo.svg\n"), 1)
      << removed.out;
  EXPECT_EQ(WithoutDuration(unchanged.err),
            Summary("1 page: 0 rebuilt, 1 unchanged, 0 without a title"));
}

// Each page found is counted in one clause: rebuilt, unchanged, hidden by a
// page of the same name, or replaced by the index page.
TEST_F(ConsoleTest, SummaryWarnsOfPagesThatDoNotReachTheSite) {
  struct Case {
    const char* name;
    std::vector<const char*> pages;
    const char* summary;
    // What follows the path of the index page. Each clause brings its own semicolon, because
    // Summary appends the text unchanged.
    const char* warnings;
  } cases[] = {
      // The second page is older than the output page the first just wrote.
      {"one name in two categories",
       {"A/x.html", "B/x.html"},
       "2 pages: 1 rebuilt, 0 unchanged, 0 without a title",
       "; 1 page hidden by a page of the same name (input/B/x.html by "
       "input/A/x.html; see --check)"},
      // Each is written, and recorded over the one before.
      {"names that differ in case",
       {"A/Bread.html", "B/bread.html", "C/BREAD.html"},
       "3 pages: 1 rebuilt, 0 unchanged, 0 without a title",
       "; 2 pages hidden by a page of the same name (input/A/Bread.html by "
       "input/C/BREAD.html, ...; see --check)"},
      {"a page named like the index",
       {"A/index.html", "A/y.html"},
       "2 pages: 1 rebuilt, 0 unchanged, 0 without a title",
       "; 1 page named index.html replaced by the index page"},
      {"two pages named like the index",
       {"A/index.html", "B/index.html"},
       "2 pages: 0 rebuilt, 0 unchanged, 0 without a title",
       "; 2 pages named index.html replaced by the index page"},
      {"distinct names",
       {"A/x.html", "B/y.html"},
       "2 pages: 2 rebuilt, 0 unchanged, 0 without a title",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sources, outputs and data.txt all go, so no page or record of one case can count in the
    // next. The templates stay.
    ASSERT_EQ(
        std::system(("rm -rf '" + site_.path() + "input' '" + site_.path() +
                     "output' '" + site_.path() + "data.txt'")
                        .c_str()),
        0);
    for (const char* page : c.pages) AddPage(page, "T");

    const ProgramResult result = RunBuildProgram(site_.path(), {});

    EXPECT_EQ(result.status, 0);
    // The counts add up to the pages found: for the names that differ in case, 1 rebuilt and 2
    // hidden make 3; for two pages named index.html, 0 rebuilt and 2 replaced make 2.
    EXPECT_EQ(WithoutDuration(result.err), Summary(c.summary, c.warnings));
  }
}

// When an edit makes the second page of a name the one built, the summary
// names it from then on; a page whose source is gone and a page without a
// body are named too.
TEST_F(ConsoleTest, SummaryFollowsThePageBuiltNowAndNamesWhatTheSiteMisses) {
  // Two sources share the output page x.html. The first run takes the one in A, as in the table of
  // the test above; the times set below then turn that around.
  AddPage("A/x.html", "From A");
  AddPage("B/x.html", "From B");
  AddPage("A/gone.html", "Gone");
  RunBuildProgram(site_.path(), {});
  // B's page is now the newest, newer than the output page.
  for (const char* name : {"header.html", "article.html", "footer.html"}) {
    // In seconds from now the order becomes templates -300, A's page -200, output page -120 and
    // B's page about 0. A's page is older than the output and B's is newer, so B's is the one
    // built.
    SetAge(site_.path() + "templates/" + name, -300);
  }
  SetAge(site_.path() + "input/A/x.html", -200);
  SetAge(site_.path() + "output/x.html", -120);
  // Its output page remains from the first run, so the index still lists it with no source behind
  // it.
  ASSERT_EQ(unlink((site_.path() + "input/A/gone.html").c_str()), 0);
  site_.Write("input/A/bare.html", "<p>No body</p>");

  const ProgramResult edited = RunBuildProgram(site_.path(), {});
  const ProgramResult again = RunBuildProgram(site_.path(), {});

  EXPECT_NE(edited.out.find("Adding/updating ./input/B/x.html"),
            std::string::npos)
      << edited.out;
  // The 3 pages are bare.html and the two named x.html: two rebuilt, one hidden. The deleted page
  // has no source to count and appears in its own clause alone. The untitled one is bare.html.
  EXPECT_EQ(
      WithoutDuration(edited.err),
      Summary("3 pages: 2 rebuilt, 0 unchanged, 1 without a title",
              "; 1 page hidden by a page of the same name (input/A/x.html "
              "by input/B/x.html; see --check)"
              "; 1 page on the index whose source is gone (delete its output "
              "page, or "
              "build with --rebuild; see --check)"
              "; 1 page without <body> copied without the templates "
              "(see --check)"));
  // A hidden page and a page without a source are lasting states, so both clauses come again. The
  // clause on the missing body goes with copying such a page, and this run copies none.
  EXPECT_EQ(
      WithoutDuration(again.err),
      Summary("3 pages: 0 rebuilt, 2 unchanged, 1 without a title",
              "; 1 page hidden by a page of the same name (input/A/x.html "
              "by input/B/x.html; see --check)"
              "; 1 page on the index whose source is gone (delete its output "
              "page, or "
              "build with --rebuild; see --check)"));
}

// With status 1 the build looked at the folder and stopped, and the reason is also the last line
// of the log. With status 2 an error broke the run off, and the reason is on standard error.
TEST_F(ConsoleTest, ExitStatusAndStandardErrorTellHowTheRunEnded) {
  struct Case {
    const char* name;
    const char* remove;  // below the site
    int status;
    const char* last_line;
    const char* error;
  } cases[] = {
      {"no input folder", "input", 1, "./input/ does not exist",
       "tarnwell-build: stopped: ./input/ does not exist (not a site folder? "
       "see --help)\n"},
      {"no templates folder", "templates", 1, "./templates/ does not exist",
       "tarnwell-build: stopped: ./templates/ does not exist (not a site "
       "folder? see --help)\n"},
      {"no category", "input/News", 1,
       "No sub-directory(ies) found under ./input/",
       "tarnwell-build: stopped: No sub-directory(ies) found under ./input/ "
       "(each category is a folder in input/; see --help)\n"},
      {"missing template", "templates/footer.html", 2, "",
       "tarnwell-build: File not found: ./templates/footer.html (No such file "
       "or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case breaks its site, so it gets one of its own and leaves the fixture's alone.
    TempDir site;
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      site.Write(std::string("templates/") + name, "t");
    }
    site.Write("input/News/a.html", "<title>A</title>");
    // Runs once the site is complete, so exactly one part is absent. In the case without a
    // category, input/ itself stays and is empty.
    ASSERT_EQ(std::system(("rm -rf '" + site.path() + c.remove + "'").c_str()),
              0);

    const ProgramResult result = RunBuildProgram(site.path(), {});
    // Runs on the same broken site, so the first failure must not have changed anything that
    // alters the second.
    const ProgramResult quiet = RunBuildProgram(site.path(), {"--quiet"});

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.error);
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Started work @ "));
    // A row that leaves last_line empty makes no claim about how the log ends.
    if (*c.last_line != '\0') {
      EXPECT_EQ(lines.back(), c.last_line);
    }
    // Quiet leaves out the log, never the reason.
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.err, c.error);
    EXPECT_EQ(quiet.out, "");
  }
}

TEST_F(ConsoleTest, AnErrorThatNamesItsFileAndReasonSaysEachOnce) {
  AddPage("News/a.html", "First");
  // Creates data.txt, so that there is a file to take the write permission from.
  ASSERT_EQ(RunBuildProgram(site_.path(), {}).status, 0);
  // No write bits: the build refuses it for every user, root included.
  ASSERT_EQ(chmod((site_.path() + "data.txt").c_str(), 0444), 0);
  // Ten seconds ahead, the page is newer than its output, so the run has something to rebuild and
  // goes on to data.txt, where it fails.
  SetAge(site_.path() + "input/News/a.html", 10);

  const ProgramResult result = RunBuildProgram(site_.path(), {"-q"});

  EXPECT_EQ(result.status, 2);
  // The error text already holds the path and the reason, so the program puts its name in front
  // and adds nothing behind.
  EXPECT_EQ(result.err, "tarnwell-build: Cannot create file \"" + site_.path() +
                            "data.txt\". Permission denied\n");
}

TEST_F(ConsoleTest, QuietPrintsNothingForACompletedRun) {
  AddPage("News/a.html", "First");

  const ProgramResult result = RunBuildProgram(site_.path(), {"-q"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // With no text to go by, the files show that the run was completed and not just silent.
  EXPECT_TRUE(Exists("output/a.html"));
  EXPECT_TRUE(Exists("data.txt"));
}

TEST_F(ConsoleTest, RebuildRebuildsEveryPage) {
  AddPage("News/a.html", "First");
  AddPage("Notes/b.html", "Second");
  RunBuildProgram(site_.path(), {});

  // Right after a build nothing is out of date, and a plain run would rebuild 0 pages. With the
  // option both must be rebuilt, and none may be logged as unchanged.
  const ProgramResult result = RunBuildProgram(site_.path(), {"--rebuild"});

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(CountOf(result.out, "Adding/updating"), 2) << result.out;
  EXPECT_EQ(CountOf(result.out, "No change"), 0) << result.out;
  EXPECT_TRUE(Exists("data.txt"));
}

// The first three rows ask for information and exit with 0; the others are refused with 2. Texts
// are searched for within the output, so a row may give just a part of the message.
TEST_F(ConsoleTest, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_has;
    const char* err_has;
  } cases[] = {
      {{"--help"}, 0, "Usage: tarnwell-build [OPTION]...", ""},
      {{"-h"}, 0, "  -C, --directory DIR", ""},
      {{"--version"}, 0, "tarnwell-build ", ""},
      {{"--bogus"},
       2,
       "",
       "tarnwell-build: Unknown option 'bogus'.\n"
       "Try 'tarnwell-build --help' for more information.\n"},
      {{"-x"}, 2, "", "Unknown option 'x'."},
      {{"site"}, 2, "", "Unexpected argument 'site'."},
      {{"--", "-q"}, 2, "", "Unexpected argument '-q'."},
      // A port after a space is an argument; the error says how to give it.
      {{"--serve", "8391"},
       2,
       "",
       "tarnwell-build: Unexpected argument '8391'. The port is given as "
       "'--serve=8391'.\nTry 'tarnwell-build --help'"},
      {{"-q", "--serve", "0", "-C", "."},
       2,
       "",
       "Unexpected argument '0'. The port is given as '--serve=0'."},
      {{"--serve=8391", "8391"}, 2, "", "Unexpected argument '8391'.\n"},
      {{"--serve", "site"}, 2, "", "Unexpected argument 'site'.\n"},
      {{"-C"}, 2, "", "Missing value after '-C'."},
      {{"--quiet=yes"}, 2, "", "Unexpected value after '--quiet'."},
      {{"--init", "x", "--watch"},
       2,
       "",
       "Option '--init' cannot be combined with '--watch'."},
      {{"--init", ""}, 2, "", "Option '--init' needs the name of a folder."},
      {{"--init="}, 2, "", "Option '--init' needs the name of a folder."},
      {{"--from", "old-site"},
       2,
       "",
       "Option '--from' goes with '--init DIR'."},
      {{"--init", "x", "--from="},
       2,
       "",
       "Option '--from' needs the folder of a site."},
      {{"-C", "/nonexistent/folder"},
       2,
       "",
       "cannot enter folder /nonexistent/folder: No such file or directory"},
      {{"--check", "--watch"},
       2,
       "",
       "Option '--check' cannot be combined with '--watch'."},
      {{"--json"}, 2, "", "Option '--json' needs '--check'."},
      {{"--external"}, 2, "", "Option '--external' needs '--check'."},
      {{"--check", "--external", "--no-external"},
       2,
       "",
       "Options '--external' and '--no-external' contradict each other."},
      {{"--all", "--rebuild"}, 2, "", "Option '--all' needs '--check'."},
      {{"--dry-run"}, 2, "", "Option '--dry-run' needs '--publish'."},
      {{"--publish", "--max-deletes", "x"},
       2,
       "",
       "Invalid number 'x' for --max-deletes: a whole number from 0 up."},
      {{"--publish", "--watch"},
       2,
       "",
       "Option '--publish' cannot be combined with '--watch'."},
      {{"--publish", "a", "b"}, 2, "", "Unexpected argument 'b'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramResult result = RunBuildProgram(site_.path(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << result.err;
    // Arguments are judged before any work starts, so neither a request for help nor a refused
    // option may begin a build.
    EXPECT_FALSE(result.out.starts_with("Started work"));
  }
}

TEST_F(ConsoleTest, HelpListsEveryOption) {
  const ProgramResult result = RunBuildProgram(site_.path(), {"--help"});

  for (const char* option : {"-C, --directory DIR",
                             "-q, --quiet",
                             "--rebuild",
                             "--watch",
                             "-v, --verbose",
                             "--open",
                             "--serve[=PORT]",
                             "--bind ADDR",
                             "--allow-host NAME",
                             "--check",
                             "--all",
                             "--json",
                             "--external",
                             "--no-external",
                             "--init DIR",
                             "--publish",
                             "--dry-run",
                             "--max-deletes N",
                             "-h, --help",
                             "--version"}) {
    SCOPED_TRACE(option);
    // The newline and two spaces tie the option to the start of a help line, and the space behind
    // it ends its name: --all is not satisfied by the line for --allow-host NAME.
    EXPECT_NE(result.out.find("\n  " + std::string(option) + " "),
              std::string::npos)
        << result.out;
  }
}

TEST_F(ConsoleTest, InitCreatesASiteThatBuilds) {
  struct Case {
    const char* name;
    const char* folder;  // below the temporary folder
    bool exists;
  } cases[] = {
      {"new folder and parents", "new/my-site", false},
      {"existing empty folder", "empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program gets the relative name and resolves it against the folder it is started in; the
    // checks here use the full path.
    const std::string folder = elsewhere_.path() + c.folder;
    if (c.exists) {
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }

    const ProgramResult init =
        RunBuildProgram(elsewhere_.path(), {"--init", c.folder});
    // Runs in the new site without options, so what --init made must be a complete site:
    // templates, a category and a page in it.
    const ProgramResult build = RunBuildProgram(folder, {});

    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.err, "");
    for (const char* file :
         {"README.txt", "templates/header.html", "templates/article.html",
          "templates/footer.html", "templates/index-b4.html",
          "templates/index-after.html", "input/Notes/welcome.html",
          "static/style.css"}) {
      EXPECT_EQ(access((folder + "/" + file).c_str(), F_OK), 0) << file;
    }
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(CountOf(build.out, "Adding/updating ./input/Notes/welcome.html"),
              1)
        << build.out;
    // The welcome page has to bring a title of its own, or the first build of a new site would log
    // a warning.
    EXPECT_EQ(CountOf(build.out, "No TITLE"), 0) << build.out;
    // The stylesheet is published beside the pages, which link it.
    std::ifstream page(folder + "/output/welcome.html");
    // The empty braces are the end-of-stream iterator, so this reads the whole page.
    const std::string text{std::istreambuf_iterator<char>(page), {}};
    EXPECT_NE(text.find("<link rel=\"stylesheet\" href=\"style.css\">"),
              std::string::npos);
    EXPECT_EQ(CountOf(build.out, "Publishing ./static/style.css"), 1)
        << build.out;
    EXPECT_EQ(access((folder + "/output/style.css").c_str(), F_OK), 0);
    EXPECT_NE(text.find("<title>Welcome</title>"), std::string::npos);
  }
}

TEST_F(ConsoleTest, InitRefusesAFolderThatIsNotEmpty) {
  struct Case {
    const char* name;
    const char* occupant;  // what the folder holds
    const char* error;
  } cases[] = {
      {"a file", "notes.txt",
       "tarnwell-build: full is not empty: a new site needs a new or empty "
       "folder\n"},
      {"a hidden file", ".git",
       "tarnwell-build: full is not empty: a new site needs a new or empty "
       "folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    // Writing the file also makes the folder full around it, so the folder holds this one entry. A
    // hidden name such as .git must count as well.
    place.Write(std::string("full/") + c.occupant, "mine");

    const ProgramResult result =
        RunBuildProgram(place.path(), {"--init", "full"});

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
    // The refusal comes before anything is created: the occupant keeps its bytes, and no templates
    // folder appears beside it.
    EXPECT_EQ(place.Read(std::string("full/") + c.occupant), "mine");
    EXPECT_NE(access((place.path() + "full/templates").c_str(), F_OK), 0);
  }
  // Here the name belongs to a file, so the reason is the system's "Not a directory" and not the
  // message about a folder in use.
  site_.Write("a-file", "mine");
  const ProgramResult on_a_file =
      RunBuildProgram(site_.path(), {"--init", "a-file"});
  EXPECT_EQ(on_a_file.status, 2);
  EXPECT_EQ(
      on_a_file.err,
      "tarnwell-build: cannot create the site in a-file: Not a directory\n");
  EXPECT_EQ(site_.Read("a-file"), "mine");
}

// A failed run goes back to the state it found: a folder it made is removed along with the parents
// it made, and a folder that was there before stays, empty. The retry then shows that no leftover
// trips the check for an empty folder.
TEST_F(ConsoleTest, AFailedInitRemovesWhatItMadeSoARetryWorks) {
  struct Case {
    const char* name;
    const char* folder;  // below the temporary folder
    bool exists;
  } cases[] = {
      {"new folder and parents", "new/my-site", false},
      {"existing empty folder", "empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    const std::string folder = place.path() + c.folder;
    if (c.exists) {
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    // Files longer than 1 KB cannot be written, as on a disk that fills up
    // while the site is made: the smaller ones are written first or after.
    BuildProgram::Setup setup;
    // A write beyond the limit fails with EFBIG, "File too large". It also raises SIGXFSZ, which
    // ends a process by default, so the program must outlive that signal to report the error and
    // clean up.
    setup.limits = {{RLIMIT_FSIZE, 1024}};

    const ProgramResult failed =
        BuildProgram(place.path(), {"--init", c.folder}, setup).Finish();

    EXPECT_EQ(failed.status, 2);
    // The text stops before the name of the file, since which one fails first depends on the sizes
    // of the files and the order they are written in.
    EXPECT_NE(failed.err.find("tarnwell-build: cannot write "),
              std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("File too large"), std::string::npos)
        << failed.err;
    if (c.exists) {
      // rmdir succeeds on an empty folder alone, so it proves both that the folder is still there
      // and that nothing is in it. The next line puts it back for the retry.
      EXPECT_EQ(rmdir(folder.c_str()), 0) << "the empty folder stays, empty";
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    } else {
      // Looks at new, the parent, because the run made that folder as well as my-site.
      EXPECT_NE(access((place.path() + "new").c_str(), F_OK), 0);
    }
    const ProgramResult retry =
        RunBuildProgram(place.path(), {"--init", c.folder});
    EXPECT_EQ(retry.status, 0) << retry.err;
    EXPECT_EQ(access((folder + "/templates/header.html").c_str(), F_OK), 0);
  }
}

TEST_F(ConsoleTest, ALowDescriptorLimitNeverFailsTheBuild) {
  // Enough pages, and large enough, that replacing them keeps the disk
  // busy freeing the old ones while the build goes on.
  const std::string text(32 * 1024, 'x');
  // The remainder spreads the pages over C0, C1 and C2, so p4.html goes to C1. The number makes
  // each name unique, so no page hides another.
  for (int i = 0; i < 300; ++i) {
    site_.Write(
        "input/C" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".html",
        "<title>P</title><body>" + text + "</body>");
  }
  // Gives each page an output file, so that the limited runs below replace files instead of
  // creating them.
  ASSERT_EQ(RunBuildProgram(site_.path(), {"-q"}).status, 0);
  BuildProgram::Setup setup;
  // The 16 include standard input, output and error, which leaves at most 13 for all else the
  // program holds open at once. With 300 pages to go through, descriptors have to be given back
  // along the way.
  setup.limits = {{RLIMIT_NOFILE, 16}};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Every output older than its page: each is rebuilt, replacing a file.
    for (int i = 0; i < 300; ++i) {
      SetAge(site_.path() + "output/p" + std::to_string(i) + ".html", -1000);
    }

    const ProgramResult result = BuildProgram(site_.path(), {}, setup).Finish();

    EXPECT_EQ(result.status, 0) << result.err;
    // Counted in addition to the status, so a page left out for want of a descriptor would show.
    EXPECT_EQ(CountOf(result.out, "Adding/updating"), 300);
  }
}

TEST_F(ConsoleTest, OpenShowsTheIndexPageInTheBrowser) {
  AddPage("News/a.html", "First");
  // A browser opener that notes what it was asked to open.
  elsewhere_.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"" +
                                       elsewhere_.path() +
                                       "opened.tmp\"\n"
                                       "/bin/mv \"" +
                                       elsewhere_.path() + "opened.tmp\" \"" +
                                       elsewhere_.path() + "opened\"\n");
  // The program can run the script only with its execute bit set. The script calls /bin/mv by its
  // full path because PATH names just this folder, and it renames a finished file, so opened never
  // appears half written.
  ASSERT_EQ(chmod((elsewhere_.path() + "bin/xdg-open").c_str(), 0755), 0);
  BuildProgram::Setup with_opener;
  // With a single folder in PATH, the machine's own xdg-open is not found and no real browser
  // starts.
  with_opener.environment = {"PATH=" + elsewhere_.path() + "bin"};
  BuildProgram::Setup without_opener;
  without_opener.environment = {"PATH=" + elsewhere_.path() + "nothing"};
  // An opener that finds no browser, as xdg-open on a machine without one.
  elsewhere_.Write(
      "failing/xdg-open",
      "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
      "exit 3\n");
  ASSERT_EQ(chmod((elsewhere_.path() + "failing/xdg-open").c_str(), 0755), 0);
  BuildProgram::Setup failing_opener;
  failing_opener.environment = {"PATH=" + elsewhere_.path() + "failing"};
  // One that fails and says nothing.
  elsewhere_.Write("mute/xdg-open", "#!/bin/sh\nexit 4\n");
  ASSERT_EQ(chmod((elsewhere_.path() + "mute/xdg-open").c_str(), 0755), 0);
  BuildProgram::Setup mute_opener;
  mute_opener.environment = {"PATH=" + elsewhere_.path() + "mute"};

  // All four runs use -q. A completed quiet build prints nothing, so what stands on standard error
  // comes from the attempt to open the page.
  const ProgramResult opened =
      BuildProgram(site_.path(), {"--open", "-q"}, with_opener).Finish();
  const ProgramResult not_opened =
      BuildProgram(site_.path(), {"--open", "-q"}, without_opener).Finish();
  const ProgramResult failed =
      BuildProgram(site_.path(), {"--open", "-q"}, failing_opener).Finish();
  const ProgramResult failed_mute =
      BuildProgram(site_.path(), {"--open", "-q"}, mute_opener).Finish();

  EXPECT_EQ(opened.status, 0);
  EXPECT_EQ(opened.err, "");
  // The opener may still be at work when the program has ended, so its note is polled for, up to
  // about 30 seconds. The loop ends as soon as the file is there.
  for (int waited = 0;
       waited < 30000 &&
       access((elsewhere_.path() + "opened").c_str(), F_OK) != 0;
       waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The opener gets the full path, not one relative to the site; the line end comes from echo.
  EXPECT_EQ(elsewhere_.Read("opened"), site_.path() + "output/index.html\n");
  // A page that cannot be shown is worth a message but is no failure of the build, so the status
  // is 0 in each of the four runs.
  EXPECT_EQ(not_opened.status, 0);
  EXPECT_EQ(not_opened.err,
            "tarnwell-build: cannot open " + site_.path() +
                "output/index.html: xdg-open was not found (open "
                "the page in a browser)\n");
  // xdg-open's failure is said with its reason; the build's status stays.
  const std::string page = site_.path() + "output/index.html";
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(failed.err, "tarnwell-build: cannot open " + page +
                            ": xdg-open: no method available for opening '" +
                            page + "' (open the page in a browser)\n");
  EXPECT_EQ(failed_mute.status, 0);
  // This opener prints nothing that could serve as the reason, so the message falls back on its
  // exit status, 4.
  EXPECT_EQ(failed_mute.err,
            "tarnwell-build: cannot open " + page +
                ": xdg-open failed with status 4: the action failed (open "
                "the page in a browser)\n");
}

// More log than a pipe holds: the program blocks writing to the pipe the
// test does not read yet, so an interrupt surely arrives during the run.
constexpr int kManyPages = 3000;

// Waits until the program has filled its output pipe.
void WaitForFullPipe(int out) {
  // Gives up after about 10 seconds without failing the test; the checks in the caller then
  // decide.
  for (int waited = 0; waited < 10000; waited += 5) {
    int pending = 0;
    // FIONREAD gives the number of bytes that were written to the pipe and not yet read.
    ioctl(out, FIONREAD, &pending);
    // A Linux pipe holds 65536 bytes by default, so at 60000 it is nearly full and the program is
    // about to block.
    if (pending >= 60000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(ConsoleTest, AnInterruptCancelsTheRunLikeTheCancelButton) {
  // A log line such as "Adding/updating ./input/News/page1234.html" takes 43 bytes with its line
  // end, so 3000 pages give about 128000 bytes, nearly twice what the pipe holds.
  for (int i = 0; i < kManyPages; ++i) {
    AddPage("News/page" + std::to_string(i) + ".html", "P");
  }

  // The callback is given the process id and the pipe while the program runs, so the signal can be
  // sent before the log is read.
  const ProgramResult result =
      RunBuildProgram(site_.path(), {}, [](pid_t pid, int out) {
        WaitForFullPipe(out);
        kill(pid, SIGINT);
      });

  // 130 is 128 plus 2, the number of SIGINT, which is how shells report an interrupted command.
  EXPECT_EQ(result.status, 130) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Hit Cancel: Stopping.");
  // Fewer lines than pages means that the run really was cut short. Such a run must also leave no
  // data.txt and no index page, which would describe a site that is half built.
  EXPECT_LT(lines.size(), static_cast<size_t>(kManyPages));
  EXPECT_FALSE(Exists("data.txt"));
  EXPECT_FALSE(Exists("output/index.html"));
}

TEST_F(ConsoleTest, ASecondInterruptEndsTheProgramAtOnce) {
  for (int i = 0; i < kManyPages; ++i) {
    AddPage("News/page" + std::to_string(i) + ".html", "P");
  }
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The SIGINT pass may leave finished output pages behind; --rebuild has the SIGTERM pass build
    // them all the same.
    BuildProgram program(site_.path(), {"--rebuild"});
    WaitForFullPipe(program.out_fd());

    // The first one cannot take effect while the log's write is blocked;
    // the second one needs no check.
    kill(program.pid(), signal);
    // Signals of one kind do not queue, so two sent in quick succession may arrive as one. The
    // pause gives the program time to handle the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(program.pid(), signal);

    ASSERT_TRUE(program.WaitForExit());
    // The status is 130 for both signals, not 128 plus the number of the one that was sent.
    EXPECT_EQ(program.Finish().status, 130);
    EXPECT_FALSE(Exists("data.txt"));
  }
}

TEST_F(ConsoleTest, ALogThatCannotBeWrittenNeverStopsTheBuild) {
  struct Case {
    const char* name;
    bool closed_pipe;  // else a full disk
    int status;
    const char* error;
  } cases[] = {
      {"closed pipe", true, 0, ""},
      {"full disk", false, 2,
       "tarnwell-build: cannot write the log: No space left on device\n"},
  };
  for (int i = 0; i < kManyPages; ++i) {
    AddPage("News/page" + std::to_string(i) + ".html", "P");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int out = -1;
    int pipe_ends[2];
    if (c.closed_pipe) {
      ASSERT_EQ(pipe(pipe_ends), 0);
      // With the read end closed, a write fails with EPIPE and raises SIGPIPE, which ends a
      // process by default. The program has to outlive that to finish the build.
      close(pipe_ends[0]);
      out = pipe_ends[1];
    } else {
      // Each write to Linux's /dev/full fails with ENOSPC, so no real disk has to be filled.
      out = open("/dev/full", O_WRONLY);
      ASSERT_GE(out, 0);
    }
    BuildProgram::Setup setup;
    setup.stdout_fd = out;
    // By the second case the pages are already built; without --rebuild the run would find them
    // unchanged and miss the count expected below.
    BuildProgram logging(site_.path(), {"--rebuild"}, setup);
    // The program has been started with the descriptor by now, so the test gives up its own copy.
    close(out);

    const ProgramResult result = logging.Finish();

    // A reader that went away is no failure, so the status is 0. A log lost to a full disk is one
    // and gives 2, although the build itself was completed.
    EXPECT_EQ(result.status, c.status);
    // The summary follows on the same stream, so just the start is compared here and the page
    // counts are searched for separately.
    EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
    EXPECT_NE(result.err.find(std::to_string(kManyPages) + " pages: " +
                              std::to_string(kManyPages) + " rebuilt"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(Exists("data.txt"));
  }
}

}  // namespace
}  // namespace site
