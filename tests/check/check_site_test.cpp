// The site checker on the fixture site of tests/check_site, which holds one
// case of each finding beside pages that must pass.

#include "check/check_site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "check/finding.h"
#include "site/build_site.h"
#include "site/error.h"
#include "site/posix_file_system.h"
#include "site/site_layout.h"
#include "tests/support/build_program.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

namespace check {
namespace {

// Every finding the fixture gives, in the order they are printed.
const char* const kFixtureFindings[] = {
    "data.txt:2: register: output/vanished.html is missing, yet the index "
    "lists it; the next build drops it from the index",
    "data.txt:3: register: output/note.html is missing, yet the index lists "
    "it; the next build builds it from input/Notes/note.html",
    "input/A=B: name: \"=\" in the category name: the index gives each of "
    "its pages a heading of its own, \"A\"",
    "input/C#: name: \"#\" in the category name: the index lists its pages "
    "under \"C\", with titles that begin \"#\"",
    "input/Misc/a=b.html: name: \"=\" in the page name: the register cannot "
    "hold it, so the page never appears on the index",
    "input/Misc/folder.html: date: a folder named like a page: the build "
    "stops here with \"Invalid argument to date encode\"",
    "input/Misc/index.html: name: a page named index.html is replaced by "
    "the generated index page",
    "input/Misc/line\\nbreak.html: name: line break in the page name: the "
    "register cannot hold it, so the page never appears on the index",
    "input/Misc/old-date.html: date: the file's date lies outside 1980 to "
    "2107: the build stops here with \"Invalid argument to date encode\"",
    "input/Misc/pipe.html: date: the build cannot take the file's date "
    "(not a regular file): the build stops here with \"Invalid argument to "
    "date encode\"",
    "input/Misc/two words.html: name: space in the page name: the index "
    "links to the name without URL escaping, so its link breaks",
    "input/News/bare.html: body: no <body>...</body> the build can read: "
    "the page is copied as it is, without the templates",
    "input/News/keywords.html:4: keywords: the build does not read keywords "
    "written as <meta content=\"one, two\" name=\"keywords\">: it reads only "
    "<meta name=\"keywords\" content=\"...\">, so the page gets no keywords",
    "input/News/links.html:4: link: \"gone.html\" leads to output/gone.html, "
    "which is not there",
    "input/News/links.html:5: link: \"../Notes/note.html\" leads to "
    "output/Notes/note.html, which is not there; the output is flat: from "
    "input/News/ it reaches input/Notes/note.html, which the build writes as "
    "output/note.html",
    "input/News/links.html:6: link: \"images/photo.jpg\" leads to "
    "output/images/photo.jpg, which is not there; the output is flat: from "
    "input/News/ it reaches input/News/images/photo.jpg, which the build does "
    "not copy to output/",
    "input/News/links.html:7: anchor: \"clean.html#nowhere\": "
    "output/clean.html has no id or <a name> \"nowhere\"",
    "input/News/links.html:8: link: \"Clean.html\" leads to "
    "output/Clean.html, which is not there; output/clean.html differs in "
    "letter case, which web servers tell apart",
    "input/News/links.html:9: link: \"../../outside.css\" leads to "
    "output/outside.css, which is not there; \"..\" climbs above output/, "
    "the site's root",
    "input/News/lost.html:3: lost: the built page loses the charset "
    "declaration \"iso-8859-1\" and will show garbled: its bytes outside "
    "ASCII are read as \"utf-8\", which the templates declare",
    "input/News/lost.html:5: lost: the built page loses the stylesheet "
    "\"own.css\": only the <body> goes into the built page",
    "input/News/lost.html:6: lost: the built page loses this <style> "
    "element: only the <body> goes into the built page",
    "input/News/lost.html:7: lost: the built page loses the script "
    "\"app.js\": only the <body> goes into the built page",
    "input/News/lost.html:9: lost: the built page loses the <body> "
    "attributes onload: it gets the templates' <body> tag",
    "input/News/untitled.html:3: title: the <title> is empty: the index "
    "lists the page as \"(This document has no TITLE section!)\"",
    "input/Notes/clean.html: name: same page name as input/News/clean.html: "
    "a full build writes output/clean.html from that page, listed first, and "
    "never builds this one",
    "input/Notes/note.html: name: same page name as input/Misc/Note.html "
    "but for letter case: the register holds one entry for both, so the "
    "index lists only one of them",
    "output/old.html: orphan: no page in input/ builds this page; the index "
    "still lists it until you delete it or build with --rebuild",
    "output/old.html:1: anchor: \"old.html#gone\": output/old.html has no id "
    "or <a name> \"gone\"",
    "templates/footer.html:2: link: \"help.html\" leads to output/help.html, "
    "which is not there",
    "templates/footer.html:2: anchor: \"#comments\": 1 of 14 built pages has "
    "no id or <a name> \"comments\"",
};

// Every file and folder below `root` with its size, mode and times: what a
// write, a new file or a deletion would change.
std::vector<std::string> TreeOf(const std::string& root) {
  std::vector<std::string> tree;
  // The iterator does not go down into folders that are symbolic links, so a link that leads back
  // up cannot make this loop endless.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    // lstat describes a link itself and not what it leads to, so a link replaced by a copy of its
    // target shows up. An entry that cannot be read is left out.
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    // The mode includes the type of the file, and the nanoseconds show a file rewritten with the
    // same size within one second. Of the times only the modification time is taken, because
    // merely reading a file may change its access time.
    tree.push_back(entry.path().string() + " " + std::to_string(info.st_size) +
                   " " + std::to_string(info.st_mode) + " " +
                   std::to_string(info.st_mtim.tv_sec) + "." +
                   std::to_string(info.st_mtim.tv_nsec));
  }
  // The iterator gives entries in no fixed order, and two trees are compared as lists.
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Each test works on a copy of its own, so it can delete and rewrite files without touching the
// fixture or another test.
struct CheckSiteTest : testing::Test {
  // The fixture, and what git cannot hold: a folder and a named pipe named
  // like pages, a page dated 1970 and a page name with a line break.
  CheckSiteTest() {
    // The "/." copies what the folder holds and not the folder itself, so input/ and templates/
    // land right below the site's path. The macro must be a string literal, since it is joined to
    // the texts beside it at compile time.
    const std::string copy =
        "cp -r '" TARNWELL_CHECK_FIXTURE "/.' '" + site_.path() + "'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
    // The path is joined without a slash here and below, so site_.path() has to end in one.
    std::filesystem::create_directory(site_.path() + "input/Misc/folder.html");
    // 86400 seconds are one day after the start of 1970. That is before 1980 in every time zone,
    // so the file's date is out of range wherever the test runs.
    const struct utimbuf old_date = {86400, 86400};  // 2 January 1970
    EXPECT_EQ(::utime((site_.path() + "input/Misc/old-date.html").c_str(),
                      &old_date),
              0);
    // The content is copied from a page that is there already, so what this file adds to the
    // findings comes from its name.
    site_.Write("input/Misc/line\nbreak.html",
                site_.Read("input/Misc/Note.html"));
    // Opening a named pipe to read waits until someone writes to it, so a checker that opened this
    // one instead of looking at its type first would hang.
    EXPECT_EQ(::mkfifo((site_.path() + "input/Misc/pipe.html").c_str(), 0644),
              0);
  }

  // With `own_file_systems`, the threads that list and read each open a
  // file system of their own.
  std::vector<std::string> Check(bool own_file_systems = false) {
    // The checker uses paths such as ./input/, which are relative, so the test has to stand in the
    // site's folder while it runs.
    site::ScopedWorkingDirectory in_site(site_.path());
    site::PosixFileSystem fs;
    // Left empty unless asked for, and CheckSite then has only `fs` to work with.
    FileSystemOpener open;
    if (own_file_systems) {
      open = [] { return std::make_unique<site::PosixFileSystem>(); };
    }
    std::vector<std::string> lines;
    // The order is kept as it comes, so the tests check the order of the findings as well as their
    // text.
    for (const Finding& finding : CheckSite(fs, open)) {
      lines.push_back(FormatFinding(finding));
    }
    return lines;
  }

  site::TempDir site_;
};

TEST_F(CheckSiteTest, FindsEachCaseOfTheFixtureAndNothingElse) {
  const std::vector<std::string> expected(std::begin(kFixtureFindings),
                                          std::end(kFixtureFindings));
  // Both ways must give the same lines in the same order, so the way the threads happen to take
  // turns must not show in the result.
  for (const bool own_file_systems : {false, true}) {
    SCOPED_TRACE(own_file_systems ? "a file system for each thread"
                                  : "one shared file system");
    EXPECT_EQ(Check(own_file_systems), expected);
  }
}

TEST_F(CheckSiteTest, WritesNothing) {
  // Taken after the constructor has added its files, so a difference can only come from the check
  // itself.
  const std::vector<std::string> before = TreeOf(site_.path());

  Check();

  EXPECT_EQ(TreeOf(site_.path()), before);
}

TEST_F(CheckSiteTest, CleanPagesHaveNoFindingsBeforeOrAfterABuild) {
  // The clean pages alone: no finding before a build, nor after one.
  for (const char* path :
       {"input/A=B", "input/C#", "input/Misc", "input/News/bare.html",
        "input/News/keywords.html", "input/News/lost.html",
        "input/News/untitled.html", "input/Notes/clean.html", "output/old.html",
        "data.txt"}) {
    // remove_all takes files and whole folders alike and does not mind a path that is missing.
    // data.txt has to go too, because it lists pages that are not there.
    std::filesystem::remove_all(site_.path() + path);
  }
  // The page is rewritten and not removed, so that one good link between pages is still checked.
  site_.Write("input/News/links.html",
              "<title>Links</title><body><a href=\"clean.html\">c</a></body>");
  // The fixture's own footer has a broken link and a fragment that one page lacks. This one keeps
  // a fragment link, which must find its target in each built page.
  site_.Write("templates/footer.html",
              "</article><footer><a href=\"#nav\">Up</a></footer>");
  // No build has been run, so the link to clean.html must be accepted because its source is there,
  // although its output may not be.
  EXPECT_EQ(Check(), std::vector<std::string>());

  {
    // The block ends before the next Check, which enters the site's folder again for itself.
    site::ScopedWorkingDirectory in_site(site_.path());
    site::PosixFileSystem fs;
    site::RecordingHost host;
    site::BuildSite(host, fs, [] { return site::CalendarDate{2024, 3, 5}; });
  }
  // Shows that the build really wrote its pages. Without this, the second check could pass by
  // looking at the same unbuilt site again.
  ASSERT_TRUE(std::filesystem::exists(site_.path() + "output/note.html"));
  EXPECT_EQ(Check(), std::vector<std::string>());
}

// The program itself: tarnwell-build --check prints the findings, their
// count, and tells by its exit status whether it found any; it writes
// nothing.
TEST_F(CheckSiteTest, ProgramPrintsFindingsAndExitsByWhatItFound) {
  std::string fixture_lines;
  // The program's output is built from the same table as the direct check, so the two cannot drift
  // apart. The counts by kind in the row below are written by hand and must be changed whenever
  // the table is: 8 + 6 + 5 + 3 + 3 + 2 + 1 + 1 + 1 + 1 = 31 entries.
  for (const char* line : kFixtureFindings) {
    fixture_lines += line + std::string("\n");
  }
  site::TempDir clean;
  // A page that links to itself, so the clean site has one link that must be followed and found.
  clean.Write("input/News/a.html",
              "<title>A</title><body><a href=\"a.html\">A</a></body>");
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    clean.Write(std::string("templates/") + name,
                std::string(name) == "header.html" ? "<html lang=\"en\">" : "");
  }
  // Without even an input folder there is nothing to check, which is told apart from a site with
  // findings.
  site::TempDir empty;
  struct Case {
    const char* name;
    std::string folder;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"findings", site_.path(), 1, fixture_lines,
       "tarnwell-build: 2 links in 1 page break only because the output is "
       "flat (every page at the top of output/); the folders layout ([build] "
       "layout = \"folders\" in tarnwell.toml) keeps them working\n"
       "tarnwell-build: " +
           std::to_string(std::size(kFixtureFindings)) +
           " findings: 8 name, 6 link, 5 lost, 3 anchor, 3 date, 2 register, "
           "1 body, 1 keywords, 1 orphan, 1 title\n"},
      {"none", clean.path(), 0, "", "tarnwell-build: 0 findings\n"},
      {"no site", empty.path(), 2, "",
       "tarnwell-build: ./input/ does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row, since each runs in a folder of its own.
    const std::vector<std::string> before = TreeOf(c.folder);

    const site::ProgramResult result =
        site::RunBuildProgram(c.folder, {"--check"});

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // Holds for the run that fails as well: it must not leave a folder or a file behind.
    EXPECT_EQ(TreeOf(c.folder), before);
  }
}

// Links among the folders of output/ that lead back up would make every
// path round them a folder to list (two of them: 2^32 listings); each real
// folder is listed once, and a link to a folder elsewhere still serves its
// files under its own path.
TEST(CheckSiteLinkTest, EachRealFolderOfOutputIsListedOnce) {
  site::TempDir site;
  site.Write("templates/header.html", "<html lang=\"en\"><body>\n");
  for (const char* name : {"article.html", "footer.html", "index-b4.html",
                           "index-after.html"}) {
    site.Write(std::string("templates/") + name, "");
  }
  // The page reaches the file through the link "latest", so the check has to know it by that path
  // as well as by v2/notes.txt.
  site.Write("input/News/a.html",
             "<title>A</title><body><a href=\"latest/notes.txt\">n</a>"
             "</body>");
  site.Write("output/v2/notes.txt", "notes");
  // A link to "." inside output/ leads to output/ itself, so loop1/loop2/loop1 and so on are all
  // the same folder.
  ASSERT_EQ(symlink(".", (site.path() + "output/loop1").c_str()), 0);
  ASSERT_EQ(symlink(".", (site.path() + "output/loop2").c_str()), 0);
  ASSERT_EQ(symlink("v2", (site.path() + "output/latest").c_str()), 0);

  site::ScopedWorkingDirectory in_site(site.path());
  site::PosixFileSystem fs;
  std::vector<std::string> findings;
  for (const Finding& finding : CheckSite(fs)) {
    findings.push_back(FormatFinding(finding));
  }
  // No finding means that latest/notes.txt was found. That the test ends at all shows that the
  // loops were not followed.
  EXPECT_EQ(findings, std::vector<std::string>{});
}

// The rows go in the order the problems are met: the input folder, the templates folder, a
// category, then the template files. Each site has what the earlier rows lack.
TEST(CheckSiteErrorTest, SiteThatCannotBeCheckedThrowsTheBuildsText) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    const char* error;
  } cases[] = {
      {"no input folder", {"./templates"}, {}, "./input/ does not exist"},
      {"no templates folder", {"./input/News"}, {},
       "./templates/ does not exist"},
      {"no category", {"./input", "./templates"}, {},
       "No sub-directory(ies) found under ./input/"},
      {"missing template", {"./input/News", "./templates"},
       {"./templates/header.html", "./templates/article.html"},
       "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site::FakeFileSystem fs;
    // Folders are added by themselves because some rows need one that is empty, which adding files
    // could not give.
    for (const std::string& folder : c.folders) fs.AddFolder(folder);
    for (const std::string& file : c.files) fs.AddFile(file, "t");
    try {
      CheckSite(fs);
      // Reached only if CheckSite returns, so a missing exception fails the row and does not pass
      // unseen.
      ADD_FAILURE() << "no error";
    } catch (const site::Error& error) {
      // Compares the whole text, so for the missing template what() must be "File not found"
      // alone, without the path.
      EXPECT_STREQ(error.what(), c.error);
    }
    // A check that gives up must not have written anything before it did.
    EXPECT_TRUE(fs.files_written_.empty());
  }
}

}  // namespace
}  // namespace check
