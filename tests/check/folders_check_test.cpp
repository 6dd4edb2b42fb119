// The site checker on sites in the folders layout: links are resolved where
// the build puts each page, the page's own folder below output/.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "tests/support/fake_file_system.h"

namespace check {
namespace {

// A clean site in the folders layout: ###root### in the header, a page at
// the top and one two folders down with a picture beside it.
void AddFoldersSite(site::FakeFileSystem& fs) {
  // This setting is what makes the site use the folders layout, so input/en/guide/x.html is built
  // below output/en/guide/ and its relative links start there.
  fs.AddFile("./tarnwell.toml", "[build]\nlayout = \"folders\"\n");
  fs.AddFile("./templates/header.html",
             "<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<link rel=\"stylesheet\" href=\"###root###site.css\"></head>"
             "<body>\n");
  // One case adds this path again with a link in it. It expects a finding in its own text, so the
  // later text has to be the one that is checked.
  fs.AddFile("./templates/article.html", "");
  fs.AddFile("./templates/footer.html",
             "<a href=\"###root###index.html\">Home</a></body></html>\n");
  fs.AddFile("./templates/index-b4.html", "");
  fs.AddFile("./templates/index-after.html", "");
  fs.AddFile("./input/site.css", "");
  // This link goes down two folders and carries a fragment, so the clean case also proves that an
  // anchor is found in a page below the top.
  fs.AddFile("./input/about.html",
             "<title>A</title><body><a href=\"en/guide/x.html#here\">x</a>"
             "</body>");
  // From en/guide/, the first ".." leads to en/ and the second to the top, where about.html is.
  // The case with a single ".." ends at en/about.html, which no file provides.
  fs.AddFile(
      "./input/en/guide/x.html",
      "<title>X</title><body><p id=\"here\"><img src=\"pic.png\" alt=\"\">"
      "<a href=\"../../about.html\">up</a></p></body>");
  fs.AddFile("./input/en/guide/pic.png", "");
}

TEST(FoldersCheckTest, LinksResolveFromEachPagesFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> places;  // "path:line: kind"
  } cases[] = {
      {"a clean site", {}, {}},
      {"a link that climbs one folder too few",
       {{"./input/en/guide/y.html",
         "<title>Y</title><body><a href=\"../about.html\">up</a></body>"}},
       {"input/en/guide/y.html:1: link"}},
      {"a fragment missing in a page below the top",
       {{"./input/ja/z.html",
         "<title>Z</title><body><a href=\"../en/guide/x.html#gone\">x</a>"
         "</body>"}},
       {"input/ja/z.html:1: anchor"}},
      {"an index.html below the top is a page",
       {{"./input/en/index.html",
         "<title>En</title><body><a href=\"guide/x.html\">x</a></body>"}},
       {}},
      {"a template link without ###root###",
       {{"./templates/article.html", "<a href=\"about.html\">About</a>"}},
       {"templates/article.html:1: link"}},
      {"a file of static/ where a file beside the pages is",
       {{"./static/site.css", "static"}},
       {"static/site.css: static"}},
      {"an output page below the top that no source builds",
       {{"./output/en/old.html", "<p>old</p>"}},
       {"output/en/old.html: orphan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new file system, so a file added by one cannot hide or cause a finding in
    // the next.
    site::FakeFileSystem fs;
    AddFoldersSite(fs);
    for (const auto& [path, text] : c.files) fs.AddFile(path, text);
    std::vector<std::string> places;
    for (const Finding& finding : CheckSite(fs)) {
      places.push_back(FormatPlace(finding) + ": " + finding.kind);
    }
    // The whole list is compared, so one finding too many fails as well as one missing. Messages
    // are left out. A finding about a whole file has no line in its place, as in "static/site.css:
    // static".
    EXPECT_EQ(places, c.places);
  }
}

}  // namespace
}  // namespace check
