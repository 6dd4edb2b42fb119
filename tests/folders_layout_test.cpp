// The folders layout: output/ mirrors input/.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "site/build_site.h"
#include "tests/support/test_site.h"

namespace site {
namespace {

// Tests that need other settings write tarnwell.toml again as a whole, so whatever should stay in
// force has to be repeated there.
constexpr char kFoldersSettings[] = "[build]\nlayout = \"folders\"\n";

// The constructor writes the settings before the test body runs, so a Build() uses the folders
// layout unless the test has replaced tarnwell.toml first.
struct FoldersSite : TestSite {
  FoldersSite() { fs_.AddFile("./tarnwell.toml", kFoldersSettings); }

  // A page of `path` below input/ whose body is its path.
  void AddPageAt(const std::string& path, const std::string& title) {
    // `path` is joined straight onto "./input/", so it takes no leading slash. Having the path as
    // the body lets a test see from an output file which source page went into it.
    fs_.AddFile("./input/" + path,
                "<title>" + title + "</title><body>" + path + "</body>");
  }
};

struct FoldersLayoutTest : testing::Test, FoldersSite {};

TEST_F(FoldersLayoutTest, OutputMirrorsInputAndTheIndexListsEachFolder) {
  AddPageAt("about.html", "About");
  // At the root this page would land on output/index.html, which the generated index page takes.
  // It is logged with a warning and gets no register line, while en/macro/index.html below is an
  // ordinary page.
  AddPageAt("index.html", "Replaced");
  AddPageAt("en/a.html", "English A");
  AddPageAt("en/macro/a.html", "Macro A");
  AddPageAt("en/macro/index.html", "Macro");
  AddPageAt("ja/a.html", "Japanese A");
  // The page in .git/ must leave no trace: no log line, no output file and no register line.
  fs_.AddFolder("./input/.git/");
  AddPageAt(".git/x.html", "hidden");

  Build();

  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Adding/updating ./input/about.html",
                       "Adding/updating ./input/index.html",
                       "! ./input/index.html is replaced by the index page",
                       "Adding/updating ./input/en/a.html",
                       "Adding/updating ./input/en/macro/a.html",
                       "Adding/updating ./input/en/macro/index.html",
                       "Adding/updating ./input/ja/a.html",
                       "Finished work @ 10:00:00",
                   }));
  // A built page is header, article template, body and footer. No line break is added after the
  // body, which is why the path runs into "footer.html".
  EXPECT_EQ(fs_.Contents("./output/en/macro/a.html"),
            "header.html\r\narticle.html\r\nen/macro/a.htmlfooter.html\r\n");
  EXPECT_EQ(fs_.Contents("./output/ja/a.html"),
            "header.html\r\narticle.html\r\nja/a.htmlfooter.html\r\n");
  EXPECT_FALSE(fs_.Exists("./output/.git/x.html"));
  // Each line reads path=folder#title. A page at the root has an empty folder, so about.html gives
  // "about.html=#About".
  EXPECT_EQ(fs_.Contents("./data.txt"),
            "about.html=#About\r\n"
            "en/a.html=en#English A\r\n"
            "en/macro/a.html=en/macro#Macro A\r\n"
            "en/macro/index.html=en/macro#Macro\r\n"
            "ja/a.html=ja#Japanese A\r\n");
  // The empty folder name of root pages is shown as "Home"; other headings are the full folder
  // path, so en and en/macro get separate blocks. The links hold the whole path because the index
  // page sits at the root of output/.
  EXPECT_EQ(fs_.Contents("./output/index.html"),
            "header.html\r\nindex-b4.html\r\n"
            "<h3>Home</h3>\r\n<ul>\r\n"
            "<li><a href=\"about.html\">About</a></li>\r\n"
            "</ul>\r\n"
            "<h3>en</h3>\r\n<ul>\r\n"
            "<li><a href=\"en/a.html\">English A</a></li>\r\n"
            "</ul>\r\n"
            "<h3>en/macro</h3>\r\n<ul>\r\n"
            "<li><a href=\"en/macro/a.html\">Macro A</a></li>\r\n"
            "<li><a href=\"en/macro/index.html\">Macro</a></li>\r\n"
            "</ul>\r\n"
            "<h3>ja</h3>\r\n<ul>\r\n"
            "<li><a href=\"ja/a.html\">Japanese A</a></li>\r\n"
            "</ul>\r\n"
            "index-after.html\r\nfooter.html\r\n");
  EXPECT_EQ(host_->events_.back(), "RunEnded completed");

  fs_.Tick(10);
  Build();
  EXPECT_EQ(Log()[1], "No change for ./input/index.html");
  EXPECT_EQ(Log()[2], "No change for ./input/en/a.html");
  EXPECT_EQ(Log()[3], "No change for ./input/en/macro/a.html");
}

TEST_F(FoldersLayoutTest, TheRootMarkerLeadsUpFromEachDepth) {
  // Putting the marker at the very start of both templates lets the checks below compare just the
  // beginning of each output file.
  fs_.AddFile("./templates/header.html", "<link href=\"###root###style.css\">");
  fs_.AddFile("./templates/index-b4.html", "<img src=\"###root###i.png\">");
  AddPageAt("top.html", "Top");
  AddPageAt("a/one.html", "One");
  AddPageAt("a/b/two.html", "Two");

  Build();

  // The marker becomes one "../" for each folder above the page: nothing for top.html, "../" for
  // a/one.html and "../../" for a/b/two.html.
  EXPECT_TRUE(fs_.Contents("./output/top.html")
                  .starts_with("<link href=\"style.css\">"));
  EXPECT_TRUE(fs_.Contents("./output/a/one.html")
                  .starts_with("<link href=\"../style.css\">"));
  EXPECT_TRUE(fs_.Contents("./output/a/b/two.html")
                  .starts_with("<link href=\"../../style.css\">"));
  // The index page is at depth zero, so the marker vanishes from the header and from the index
  // template alike. The build itself adds the line break between them, as neither template ends
  // with one.
  EXPECT_TRUE(fs_.Contents("./output/index.html")
                  .starts_with("<link href=\"style.css\">\r\n"
                               "<img src=\"i.png\">"));
}

TEST_F(FoldersLayoutTest, APageWhoseSourceIsGoneGoesWithItsEmptyFolders) {
  AddPageAt("a/b/gone.html", "Gone");
  AddPageAt("a/moved.html", "Moved");
  AddPageAt("a/stays.html", "Stays");
  // This file has no source page and no register line. It must survive the removal of gone.html,
  // and it keeps output/a/b/ from being empty.
  fs_.AddFile("./output/a/b/notes.txt", "not the build's");
  Build();
  fs_.Tick(10);
  fs_.Delete("./input/a/b/gone.html");
  fs_.Delete("./input/a/moved.html");
  // A move is seen as one page gone and another new: the copy under a/ has to disappear although a
  // page with the same name and title now exists under c/.
  AddPageAt("c/moved.html", "Moved");

  Build();

  EXPECT_FALSE(fs_.Exists("./output/a/b/gone.html"));
  EXPECT_FALSE(fs_.Exists("./output/a/moved.html"));
  EXPECT_TRUE(fs_.Exists("./output/c/moved.html"));
  EXPECT_TRUE(fs_.Exists("./output/a/stays.html"));
  EXPECT_EQ(fs_.Contents("./output/a/b/notes.txt"), "not the build's");
  EXPECT_EQ(fs_.Contents("./data.txt"),
            "a/stays.html=a#Stays\r\nc/moved.html=c#Moved\r\n");

  // Once the last page of a folder goes, the folder goes too.
  fs_.Delete("./output/a/b/");
  fs_.Delete("./input/a/stays.html");
  fs_.Tick(10);
  Build();
  // With notes.txt and stays.html both gone, nothing is left below a/, so the removal climbs from
  // the page to its folder.
  EXPECT_FALSE(fs_.Exists("./output/a/"));
  EXPECT_EQ(fs_.Contents("./data.txt"), "c/moved.html=c#Moved\r\n");
}

// A change of layout removes what the register recorded in the old one and
// nothing else; a run cut short while removing leaves the register, and
// the next run finishes the change.
TEST_F(FoldersLayoutTest, ChangingTheLayoutRemovesTheOldPagesFirst) {
  // Empty settings replace those of the fixture and give the flat layout: News/a.html is built as
  // output/a.html and registered under its bare file name, with News kept only as the category.
  fs_.AddFile("./tarnwell.toml", "");
  AddPageAt("News/a.html", "A");
  AddPageAt("News/b.html", "B");
  Build();
  // The register does not know this file, so neither change of layout may touch it.
  fs_.AddFile("./output/keep.html", "by hand");
  ASSERT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\nb.html=News#B\r\n");
  // A run that removed a.html and was killed.
  fs_.Delete("./output/a.html");

  fs_.Tick(10);
  fs_.AddFile("./tarnwell.toml", kFoldersSettings);
  Build();
  EXPECT_EQ(Log()[0],
            "Layout changed to folders: removing the pages built in the old "
            "one");
  // The entry right after the heading is b.html: a page that is already missing from output/ is
  // passed over without a log line, which is what lets an interrupted removal be taken up again.
  EXPECT_EQ(Log()[1], "Removing ./output/b.html");
  EXPECT_FALSE(fs_.Exists("./output/b.html"));
  EXPECT_TRUE(fs_.Exists("./output/News/a.html"));
  EXPECT_EQ(fs_.Contents("./output/keep.html"), "by hand");
  // The keys now carry the folder, while category and title stay as they were.
  EXPECT_EQ(fs_.Contents("./data.txt"),
            "News/a.html=News#A\r\nNews/b.html=News#B\r\n");

  fs_.Tick(10);
  // The way back works by the same rule: the register now names News/a.html and News/b.html, and
  // once both are removed the empty News/ goes as well.
  fs_.AddFile("./tarnwell.toml", "[build]\nlayout = \"flat\"\n");
  Build();
  EXPECT_FALSE(fs_.Exists("./output/News/"));
  EXPECT_TRUE(fs_.Exists("./output/a.html"));
  EXPECT_EQ(fs_.Contents("./output/keep.html"), "by hand");
  EXPECT_EQ(fs_.Contents("./data.txt"), "a.html=News#A\r\nb.html=News#B\r\n");
}

// Files beside the pages are published at their paths, as static/ is, and
// win over a file of static/ at the same path.
TEST_F(FoldersLayoutTest, FilesBesideThePagesArePublishedAtTheirPaths) {
  AddPageAt("en/a.html", "A");
  fs_.AddFile("./input/en/img/photo.png", "png");
  fs_.AddFile("./input/style.css", "beside");
  // What is left out is not simply whatever starts with a dot: .well-known/ is published, while
  // .git/ and the name ending in "~" are not.
  fs_.AddFile("./input/en/a.html~", "an editor's leftover");
  fs_.AddFile("./input/.well-known/security.txt", "Contact: me");
  fs_.AddFile("./input/.git/config", "secret");
  // Both files would become output/style.css. The one below input/ wins, and the log names the one
  // that was not published.
  fs_.AddFile("./static/style.css", "static/");
  fs_.AddFile("./static/robots.txt", "robots");

  Build();
  EXPECT_EQ(fs_.Contents("./output/en/img/photo.png"), "png");
  EXPECT_EQ(fs_.Contents("./output/style.css"), "beside");
  EXPECT_EQ(fs_.Contents("./output/robots.txt"), "robots");
  EXPECT_FALSE(fs_.Exists("./output/en/a.html~"));
  EXPECT_EQ(fs_.Contents("./output/.well-known/security.txt"), "Contact: me");
  EXPECT_FALSE(fs_.Exists("./output/.git/"));
  EXPECT_NE(std::find(Log().begin(), Log().end(),
                      "! Not publishing ./static/style.css: output/style.css "
                      "is ./input/style.css"),
            Log().end());

  fs_.Tick(10);
  fs_.AddFile("./input/en/img/photo.png", "png, edited");
  // Deleting the winner must not just remove output/style.css: the file of static/ takes the freed
  // path in the same run.
  fs_.Delete("./input/style.css");
  Build();
  EXPECT_EQ(fs_.Contents("./output/en/img/photo.png"), "png, edited");
  EXPECT_EQ(fs_.Contents("./output/style.css"), "static/");

  fs_.Tick(10);
  // Only the emptied img/ folder goes; en/ still holds a built page and stays.
  fs_.Delete("./input/en/img/");
  Build();
  EXPECT_FALSE(fs_.Exists("./output/en/img/"));
  EXPECT_TRUE(fs_.Exists("./output/en/a.html"));
}

// The sitemap and the feed give each page's address with its folders, each
// part percent-encoded where it must be.
TEST_F(FoldersLayoutTest, TheSitemapAndTheFeedGiveAddressesWithFolders) {
  // The layout setting is repeated because this replaces the whole file. The URL ends in a slash,
  // and the page path follows it without a second one.
  fs_.AddFile("./tarnwell.toml",
              std::string(kFoldersSettings) +
                  "[site]\nurl = \"https://example.org/walks/\"\n");
  AddPageAt("en/my walks/a b.html", "A");

  Build();

  // Spaces become %20 in the folder and in the file name, while the slashes between the parts stay
  // as they are.
  const std::string address =
      "https://example.org/walks/en/my%20walks/a%20b.html";
  // Both searches stop at the end of the address, so what follows it in the file is not checked.
  EXPECT_NE(fs_.Contents("./output/sitemap.xml").find("<loc>" + address),
            std::string::npos);
  EXPECT_NE(fs_.Contents("./output/feed.xml").find("href=\"" + address),
            std::string::npos);
}

}  // namespace
}  // namespace site
