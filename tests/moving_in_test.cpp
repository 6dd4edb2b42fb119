// Moving a hand-written site in: tarnwell-build --init DIR --from SITE.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "moving_in/move_site_in.h"
#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace moving_in {
namespace {

using site::TempDir;

// A hand-written site of nested folders linking each other with "../",
// each page linking the one stylesheet as its depth asks; the tag page
// links its own as well.
void WriteHandWrittenSite(const TempDir& site) {
  // Every page links this file, each by a different relative path according to its depth, so
  // finding the shared stylesheet means resolving the links first.
  site.Write("css/site.css", "body{}");
  site.Write("about.html",
             "<html lang=\"en\"><head><title>About</title>"
             "<link rel=\"stylesheet\" href=\"css/site.css\"></head><body>"
             "<a href=\"guide/a.html\">A</a> "
             "<a href=\"guide/deep/b.html#part\">B</a></body></html>");
  site.Write("guide/a.html",
             "<html lang=\"en\"><head><title>A</title>"
             "<link rel=\"stylesheet\" href=\"../css/site.css\"></head><body>"
             "<a href=\"../about.html\">Up</a><img src=\"pic.png\" alt=\"\">"
             "</body></html>");
  site.Write("guide/pic.png", "png");
  site.Write("guide/deep/b.html",
             "<html lang=\"en\"><head><title>B</title>"
             "<link rel=\"stylesheet\" href=\"../../css/site.css\">"
             "<link rel=\"stylesheet\" href=\"tags.css\"></head><body>"
             "<p id=\"part\">B</p><a href=\"../a.html\">A</a></body></html>");
  // Only guide/deep/b.html links this one. It is copied like any other file but stays out of the
  // header template.
  site.Write("guide/deep/tags.css", "p{}");
  // Must be neither copied nor counted.
  site.Write(".git/config", "[core]");
  site.Write("index.html",
             "<html lang=\"en\"><head><title>Home</title>"
             "<link rel=\"stylesheet\" href=\"css/site.css\"></head><body>"
             "<h1>Welcome</h1><a href=\"about.html\">About</a></body></html>");
  site.Write("guide/index.html",
             "<html lang=\"en\"><head><title>Guide</title>"
             "<link rel=\"stylesheet\" href=\"../css/site.css\"></head>"
             "<body><a href=\"../index.html\">Home</a></body></html>");
}

// Lists folders as well as files, relative to `folder` and with forward slashes. It shows names
// only, so comparing two trees does not compare contents.
std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> tree;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    tree.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  // The directory iterator gives no particular order, so the list is sorted to make two of them
  // comparable.
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(MoveSiteInTest, CopiesTheSiteIntoInputAndWritesTheTemplates) {
  TempDir from;
  WriteHandWrittenSite(from);
  TempDir to;
  // Taken before the move, to show afterwards that the source site has neither gained nor lost a
  // file.
  const std::vector<std::string> before = TreeOf(from.path());

  const Moved moved = MoveSiteIn(to.path() + "site", from.path());

  ASSERT_EQ(moved.end, Moved::End::kMoved) << moved.problem;
  // The site has five HTML files, but the root index.html is reported through home_page instead:
  // the four are about.html, guide/a.html, guide/deep/b.html and guide/index.html.
  EXPECT_EQ(moved.pages, 4u);
  EXPECT_TRUE(moved.home_page);
  // The two stylesheets and the picture.
  EXPECT_EQ(moved.files, 3u);
  EXPECT_EQ(moved.stylesheets, std::vector<std::string>{"css/site.css"});
  EXPECT_EQ(TreeOf(from.path()), before);
  // Pages are copied without change, so their "../" links depend on the folders staying as they
  // were.
  EXPECT_EQ(to.Read("site/input/guide/deep/b.html"),
            from.Read("guide/deep/b.html"));
  EXPECT_EQ(to.Read("site/input/guide/pic.png"), "png");
  EXPECT_FALSE(std::filesystem::exists(to.path() + "site/input/.git"));
  // The home page is the top of the index page, which takes its place.
  EXPECT_FALSE(std::filesystem::exists(to.path() + "site/input/index.html"));
  // Just the inside of the home page's <body> goes in, followed by a line break; its <head> is
  // left behind.
  EXPECT_EQ(to.Read("site/templates/index-b4.html"),
            "<h1>Welcome</h1><a href=\"about.html\">About</a>\n");
  const std::string header = to.Read("site/templates/header.html");
  // The language comes from the pages. The doctype and the charset are additions, as the pages
  // written above have neither.
  EXPECT_TRUE(header.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"))
      << header;
  EXPECT_NE(header.find("<meta charset=\"utf-8\">"), std::string::npos);
  // One header serves pages at every depth, so the link carries the root marker in place of any
  // page's own "../" path.
  EXPECT_NE(header.find("<link rel=\"stylesheet\" "
                        "href=\"###root###css/site.css\">"),
            std::string::npos);
  EXPECT_EQ(header.find("tags.css"), std::string::npos);
  // Without this setting the pages would not be built in nested folders, and their relative links
  // would no longer fit.
  EXPECT_NE(to.Read("site/tarnwell.toml").find("layout = \"folders\""),
            std::string::npos);
}

TEST(MoveSiteInTest, RefusesWithNothingWritten) {
  TempDir from;
  WriteHandWrittenSite(from);
  TempDir no_pages;
  no_pages.Write("notes.txt", "no page here");
  TempDir to;
  // A single file is enough to make the target count as not empty, even though the source site
  // could be moved in.
  to.Write("taken/file.txt", "mine");

  EXPECT_EQ(MoveSiteIn(to.path() + "taken", from.path()).end,
            Moved::End::kNotEmpty);
  EXPECT_EQ(TreeOf(to.path() + "taken"), std::vector<std::string>{"file.txt"});
  // The source exists but holds no page. The target folder must not be created before that is
  // found out.
  EXPECT_EQ(MoveSiteIn(to.path() + "new", no_pages.path()).end,
            Moved::End::kNoPage);
  EXPECT_FALSE(std::filesystem::exists(to.path() + "new"));
  // A source folder that does not exist is a failure with a message naming the path, unlike the
  // two refusals above, which have results of their own.
  const Moved missing = MoveSiteIn(to.path() + "new", from.path() + "gone");
  EXPECT_EQ(missing.end, Moved::End::kFailed);
  EXPECT_NE(missing.problem.find("gone"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(to.path() + "new"));
}

// Moved in, built once and checked: every link of the hand-written site
// still resolves; what is left is the stylesheet only one page links, which
// a person moves into that page's body or into the templates.
TEST(MoveSiteInTest, TheMovedSiteBuildsWithoutABrokenLink) {
  TempDir from;
  WriteHandWrittenSite(from);
  TempDir to;
  const std::string site = to.path() + "site";

  const site::ProgramResult moved =
      site::RunBuildProgram(to.path(), {"--init", site, "--from", from.path()});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.out.find("4 pages and 3 other files"), std::string::npos)
      << moved.out;
  // The command also builds the new site once, so all four pages are reported as rebuilt. That
  // report goes to the error stream, while the summary of the move goes to standard output.
  EXPECT_NE(moved.err.find("4 pages: 4 rebuilt"), std::string::npos)
      << moved.err;
  // The move already announces how many findings there are; the --check run below prints that
  // single one in full.
  EXPECT_NE(moved.out.find("1 finding: see it with: tarnwell-build -C " + site +
                           " --check"),
            std::string::npos)
      << moved.out;
  // The page lies two folders deep, so the marker in the header has become "../../", the same path
  // the hand-written page used.
  EXPECT_NE(to.Read("site/output/guide/deep/b.html")
                .find("href=\"../../css/site.css\""),
            std::string::npos);

  const site::ProgramResult check = site::RunBuildProgram(site, {"--check"});
  // The page's own <head> is dropped when it is built, and the header template holds just the
  // shared stylesheet, so the link to tags.css has nowhere to survive.
  EXPECT_EQ(check.out,
            "input/guide/deep/b.html:1: lost: the built page loses the "
            "stylesheet \"tags.css\": only the <body> goes into the built "
            "page\n");

  // The same command again: the target now holds the first move, so the program refuses it with
  // status 2.
  const site::ProgramResult again =
      site::RunBuildProgram(to.path(), {"--init", site, "--from", from.path()});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("is not empty"), std::string::npos) << again.err;
}

}  // namespace
}  // namespace moving_in
