// The checker and static/: links may lead to what static/ will publish,
// before any build, and a static file named like a page is reported.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check_site.h"
#include "check/finding.h"
#include "tests/support/fake_file_system.h"

namespace check {
namespace {

// Templates that give only the language.
void AddTemplates(site::FakeFileSystem& fs) {
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    fs.AddFile(std::string("./templates/") + name,
               std::string(name) == "header.html" ? "<html lang=\"en\">" : "");
  }
}

TEST(StaticCheckTest, LinksReachStaticFilesAndClashesAreReported) {
  site::FakeFileSystem fs;
  AddTemplates(fs);
  fs.AddFile("./input/News/a.html",
             "<title>A</title><body>"
             "<a href=\"css/site.css\">s</a><a href=\"css/\">f</a>"
             "<a href=\"img/gone.png\">g</a><a href=\".hidden.css\">h</a>"
             "</body>");
  fs.AddFile("./static/css/site.css", "body{}");
  fs.AddFile("./static/.hidden.css", "p{}");
  fs.AddFile("./static/A.html", "static page");
  fs.AddFile("./static/index.html", "static index");
  fs.AddFile("./static/sitemap.xml", "static sitemap");
  fs.AddFile("./static/a.html/x.css", "in a folder named like the page");
  fs.AddFile("./tarnwell.toml", "[site]\nurl = \"https://example.org/\"\n");

  std::vector<std::string> lines;
  for (const Finding& finding : CheckSite(fs)) {
    lines.push_back(FormatFinding(finding));
  }

  std::vector<std::string> static_lines;
  std::vector<std::string> link_lines;
  for (const std::string& line : lines) {
    (line.starts_with("static/") ? static_lines : link_lines).push_back(line);
  }
  EXPECT_EQ(static_lines,
            (std::vector<std::string>{
                "static/A.html: static: output/A.html is the page built "
                "from input/News/a.html, so the build does not publish this "
                "file",
                "static/a.html/x.css: static: output/a.html is the page built "
                "from input/News/a.html, so the build does not publish this "
                "file",
                "static/index.html: static: output/index.html is the index "
                "page, so the build does not publish this file",
                "static/sitemap.xml: static: output/sitemap.xml is the "
                "sitemap tarnwell.toml asks for, so the build does not "
                "publish this file",
            }));
  // The links to what static/ publishes pass; the others do not, and a
  // folder that static/ fills still has no index page.
  ASSERT_EQ(link_lines.size(), 3u) << testing::PrintToString(lines);
  EXPECT_NE(link_lines[0].find("\"css/\" leads to the folder output/css/"),
            std::string::npos);
  EXPECT_NE(link_lines[1].find("\"img/gone.png\""), std::string::npos);
  EXPECT_NE(link_lines[2].find("\".hidden.css\""), std::string::npos);
  EXPECT_TRUE(fs.files_written_.empty());
}

// A page of static/ is read where it is edited: its anchors count before
// the first build, and an edit counts before the next.
TEST(StaticCheckTest, PagesOfStaticAreReadFromStatic) {
  site::FakeFileSystem fs;
  AddTemplates(fs);
  fs.AddFile("./input/News/a.html",
             "<title>A</title><body><a href=\"docs/guide.html#here\">g</a>"
             "<a href=\"docs/guide.html#gone\">h</a></body>");
  fs.AddFile("./static/docs/guide.html",
             "<html lang=\"en\"><p id=\"here\">Here</p>"
             "<a href=\"missing.html\">m</a></html>");
  // An earlier build's copy, before the edit that added "here".
  fs.AddFile("./output/docs/guide.html", "<p id=\"gone\">Old</p>");

  std::vector<std::string> lines;
  for (const Finding& finding : CheckSite(fs)) {
    lines.push_back(FormatPlace(finding) + ": " + finding.kind);
  }

  EXPECT_EQ(lines,
            (std::vector<std::string>{"input/News/a.html:1: anchor",
                                      "static/docs/guide.html:1: link"}));
}

}  // namespace
}  // namespace check
