// The site checker's rules on small sites, one row a rule: the pages a row
// adds to a clean site, and what the check finds in them.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check_site.h"
#include "check/finding.h"
#include "tests/support/fake_file_system.h"

namespace check {
namespace {

// A site that has no findings of its own: templates declaring UTF-8 and a
// plain <body>, a stylesheet and a picture in output/, a folder with an
// index page and one without.
void AddCleanSite(site::FakeFileSystem& fs) {
  // The charset here is what a page's own declaration is compared with, and the plain <body> is
  // what its attributes are compared with. Rows that need other templates replace this file.
  fs.AddFile("./templates/header.html",
             "<html lang=\"en\"><head><meta charset=\"utf-8\"></head><body>\n");
  fs.AddFile("./templates/article.html", "");
  fs.AddFile("./templates/footer.html", "</body></html>\n");
  fs.AddFile("./templates/index-b4.html", "");
  fs.AddFile("./templates/index-after.html", "");
  // Gives the rows a page that links can reach, with the id "here" for fragments that must be
  // found.
  fs.AddFile("./input/News/target.html",
             "<title>T</title><body><p id=\"here\">T</p></body>");
  // Files that exist only in output/ can be link targets too, although no page in input/ builds
  // them.
  fs.AddFile("./output/site.css", "");
  fs.AddFile("./output/pic.png", "");
  // A link to docs/ is good because of this file, while files/ below has only an archive in it, so
  // a link to that folder is reported.
  fs.AddFile("./output/docs/index.html", "<p>Docs</p>");
  fs.AddFile("./output/files/a.zip", "");
}

// A page with a title, `head` in its head, and `body` after a line break
// in its body: the body's first line is line 2.
std::string Page(const std::string& head, const std::string& body,
                 const std::string& body_tag = "<body>") {
  return "<html lang=\"en\"><head><title>P</title>" + head + "</head>" +
         body_tag + "\n" + body + "\n</body></html>";
}

// "path:line: kind" of a finding, and whether its message holds `phrase`.
struct Expected {
  std::string place;
  std::string phrase;
};

TEST(CheckRulesTest, EachRuleFindsItsCaseAndOnlyThat) {
  // The first three bytes lie outside ASCII and the last, 0x7B, is an ASCII brace. The bytes are
  // written as escapes so that this source file itself stays ASCII.
  const std::string kShiftJis = "\x93\xfa\x96\x7b";  // "Japan" in Shift_JIS
  // Many rows are the near miss of another. An all-ASCII page may lose its charset unharmed, but
  // not one in iso-2022-jp: its bytes are 7-bit too, yet its escapes mean something else when read
  // as UTF-8. A page without a declaration is reported only if its body is not valid UTF-8, since
  // the head is not kept.
  struct Case {
    // The name also states the rule, and SCOPED_TRACE prints it when a row fails.
    const char* name;
    // Keyed by path, so files are added in path order, whatever order the row lists them in. A
    // path that the clean site has already is replaced by the row's text.
    std::map<std::string, std::string> files;
    std::vector<Expected> findings;
  } cases[] = {
      // Charset declarations.
      {"lost charset, page all ASCII",
       {{"./input/News/p.html",
         Page("<meta charset=\"shift_jis\">", "<p>Plain</p>")}},
       {}},
      {"lost charset differs from the templates'",
       {{"./input/News/p.html",
         Page("\n<meta charset=\"shift_jis\">", "<p>" + kShiftJis + "</p>")}},
       {{"input/News/p.html:2: lost", "will show garbled"}}},
      {"lost charset, a 7-bit charset's escapes",
       {{"./input/News/p.html",
         Page("<meta charset=\"iso-2022-jp\">", "<p>\x1b$B$3$s\x1b(B</p>")}},
       {{"input/News/p.html:1: lost", "will show garbled"}}},
      {"lost charset, the same encoding under another name",
       {{"./input/News/p.html",
         Page("<meta charset=\"UTF8\">", "<p>caf\xc3\xa9</p>")}},
       {}},
      {"a title holding U+FFFF",
       {{"./input/News/p.html",
         "<html "
         "lang=\"en\"><head><title>A\xEF\xBF\xBF</title></head><body>\n</"
         "body></html>"}},
       {{"input/News/p.html:1: title", "U+FFFE or U+FFFF"}}},
      {"no charset, bytes not UTF-8, under UTF-8 templates",
       {{"./input/News/p.html", Page("", "<p>caf\xe9</p>")}},
       {{"input/News/p.html:0: lost", "convert it to UTF-8"}}},
      {"no charset, UTF-8 bytes",
       {{"./input/News/p.html", Page("", "<p>caf\xc3\xa9</p>")}},
       {}},
      {"no charset, bytes not UTF-8 in the head only",
       {{"./input/News/p.html",
         Page("<meta name=\"x\" content=\"\xe9\">", "")}},
       {}},
      {"lost charset, the templates declare none",
       {{"./templates/header.html", "<html lang=\"en\"><body>\n"},
        {"./input/News/p.html",
         Page("<meta charset=\"iso-8859-1\">", "<p>caf\xe9</p>")}},
       {{"input/News/p.html:1: lost", "declare none"}}},
      // Body attributes.
      {"body attributes at the browser's defaults",
       {{"./input/News/p.html",
         Page("", "<p>x</p>",
              "<BODY BGCOLOR=\"#FFFFFF\" text=\"black\" link=\"#0000ff\">")}},
       {}},
      {"body attribute at a default the templates change",
       {{"./templates/header.html",
         "<html lang=\"en\"><head><meta charset=\"utf-8\"></head><body "
         "bgcolor=black>\n"},
        {"./input/News/p.html", Page("", "<p>x</p>", "<body bgcolor=white>")}},
       {{"input/News/p.html:1: lost", "bgcolor"}}},
      // The head's refresh.
      {"refresh in the head",
       {{"./input/News/p.html",
         Page(
             "\n<meta http-equiv=\"Refresh\" content=\"0; URL='target.html'\">",
             "<p>Moved</p>")}},
       {{"input/News/p.html:2: lost", "\"target.html\""}}},
      // Every URL attribute.
      {"background",
       {{"./input/News/p.html", Page("", "<table background=\"no.png\">")}},
       {{"input/News/p.html:2: link", "\"no.png\""}}},
      {"poster",
       {{"./input/News/p.html", Page("", "<video poster=\"no.png\"></video>")}},
       {{"input/News/p.html:2: link", "\"no.png\""}}},
      {"each srcset candidate",
       {{"./input/News/p.html",
         Page("", "<img alt=\"\" srcset=\"pic.png 1x,no.png 2x, pic.png\">")}},
       {{"input/News/p.html:2: link", "\"no.png\""}}},
      {"data of an object",
       {{"./input/News/p.html",
         Page("", "<object data=\"no.svg\"></object><p data=\"x\"></p>")}},
       {{"input/News/p.html:2: link", "\"no.svg\""}}},
      {"cite",
       {{"./input/News/p.html",
         Page("", "<blockquote cite=\"no.html\">q</blockquote>")}},
       {{"input/News/p.html:2: link", "\"no.html\""}}},
      {"action and formaction",
       {{"./input/News/p.html",
         Page("",
              "<form action=\"no.cgi\">\n<button formaction=\"none.cgi\">")}},
       {{"input/News/p.html:2: link", "\"no.cgi\""},
        {"input/News/p.html:3: link", "\"none.cgi\""}}},
      {"longdesc",
       {{"./input/News/p.html",
         Page("", "<img alt=\"\" longdesc=\"no.html\">")}},
       {{"input/News/p.html:2: link", "\"no.html\""}}},
      {"refresh in the body, and its fragment",
       {{"./input/News/p.html",
         Page("",
              "<meta http-equiv=refresh content=\"5;url=no.html\">\n"
              "<meta http-equiv=refresh content=\"0, target.html#gone\">")}},
       {{"input/News/p.html:2: link", "\"no.html\""},
        {"input/News/p.html:3: anchor", "\"gone\""}}},
      {"usemap without its map",
       {{"./input/News/p.html", Page("",
                                     "<img alt=\"\" usemap=\"#nav\">\n<img "
                                     "alt=\"\" usemap=\"#ok\"><map "
                                     "name=\"ok\"></map>")}},
       {{"input/News/p.html:2: anchor", "\"#nav\""}}},
      // Folders, the root and the replaced index.
      {"folder without an index page",
       {{"./input/News/p.html",
         Page("",
              "<a href=\"files/\">f</a>\n<a href=\"docs/\">d</a> "
              "<a href=\"files\">f</a>")}},
       {{"input/News/p.html:2: link", "output/files/"},
        {"input/News/p.html:3: link", "output/files/"}}},
      {"relative link that climbs above output/",
       {{"./input/News/p.html",
         Page("",
              "<a href=\"../target.html\">t</a> <a href=\"/pic.png\">p</a>\n"
              "<img alt=\"\" src=\"../../pic.png\">")}},
       {{"input/News/p.html:2: link", "climbs above output/"},
        {"input/News/p.html:3: link", "climbs above output/"}}},
      {"link to index.html where the category had a page of that name",
       {{"./input/News/index.html", "<title>I</title><body>I</body>"},
        {"./input/News/p.html",
         Page("",
              "<a href=\"index.html\">i</a>\n<a href=\"./\">i</a> "
              "<a href=\"/\">i</a>")},
        {"./input/Other/q.html", Page("", "<a href=\"index.html\">i</a>")}},
       {{"input/News/index.html:0: name", "replaced"},
        {"input/News/p.html:2: link", "input/News/index.html"},
        {"input/News/p.html:3: link", "input/News/index.html"}}},
      // Links written from the server's root, on a site published below it.
      {"root-relative links under the site's published path",
       {{"./tarnwell.toml", "[site]\nurl = \"https://example.org/walks/\"\n"},
        {"./input/News/p.html",
         Page("",
              "<a href=\"/walks/target.html#here\">t</a> "
              "<a href=\"/walks/\">i</a>\n<a href=\"/target.html\">t</a>")}},
       {{"input/News/p.html:3: link",
         "leads out of the site, to /target.html"}}},
      // <base href>: the first the built page keeps.
      {"a base in the body leads links from its folder",
       {{"./input/News/p.html",
         Page("", "<base href=\"files/\"><a href=\"a.zip\">z</a>")}},
       {}},
      {"a base in the head is lost with it",
       {{"./input/News/p.html",
         Page("<base href=\"files/\">", "<a href=\"a.zip\">z</a>")}},
       {{"input/News/p.html:2: link", "output/a.zip"}}},
      {"a base that leads nowhere",
       {{"./input/News/p.html",
         Page("", "<base href=\"nowhere/\"><a href=\"#top\">t</a>")}},
       {{"input/News/p.html:2: link", "<base href=\"nowhere/\">"}}},
      {"a base on another site takes the links there",
       {{"./input/News/p.html",
         Page("",
              "<base href=\"https://example.org/\"><a href=\"a.zip\">z</a>")}},
       {}},
      {"pages named index.html in two categories, each replaced",
       {{"./input/News/index.html", "<title>I</title><body>I</body>"},
        {"./input/Other/index.html", "<title>J</title><body>J</body>"}},
       {{"input/News/index.html:0: name", "replaced"},
        {"input/Other/index.html:0: name", "replaced"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new disk for each row, so no row depends on the one before it.
    site::FakeFileSystem fs;
    // The clean site goes first, so that a row's own header.html takes the place of the clean one.
    // The other way round the row's template would be lost.
    AddCleanSite(fs);
    for (const auto& [path, text] : c.files) fs.AddFile(path, text);

    // Nothing is built beforehand: the checker works out from the sources and templates what the
    // built pages will hold.
    const std::vector<Finding> findings = CheckSite(fs);

    // ASSERT, because the loop below uses the same index for both lists. It also catches a finding
    // too many, which comparing the expected ones alone would miss.
    ASSERT_EQ(findings.size(), c.findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& found = findings[i];
      // Path, line and kind are compared in full, so a finding of the right kind on the wrong line
      // fails.
      EXPECT_EQ(
          found.path + ":" + std::to_string(found.line) + ": " + found.kind,
          c.findings[i].place);
      // Only a phrase of the message is looked for, so its wording can change around the part that
      // tells the reason.
      EXPECT_NE(found.message.find(c.findings[i].phrase), std::string::npos)
          << found.message;
    }
  }
}

// Every link finding names the link as the page writes it, whichever rule
// found it, so --json never gives a null target for a link.
TEST(CheckRulesTest, EachLinkFindingCarriesItsLink) {
  struct Case {
    const char* name;
    // Serves as both input and expected result: it is written into the page's href, and the
    // finding's target must be the very same text, not a path resolved from it. So
    // "../../secret.html" must keep its dots, and "index.html#top" its fragment.
    std::string link;
  } cases[] = {
      {"above the root", "../../secret.html"},
      {"a folder without an index page", "files/"},
      {"the replaced index page", "index.html#top"},
      {"a missing file", "gone.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site::FakeFileSystem fs;
    AddCleanSite(fs);
    // Makes the category one whose index.html the generated page replaces. It does have the id
    // "top", so the link was right in the source and fails only because the page is replaced. The
    // other rows do not need it.
    fs.AddFile("./input/News/index.html", Page("", "<p id=\"top\">I</p>"));
    fs.AddFile("./input/News/p.html",
               Page("", "<a href=\"" + c.link + "\">x</a>"));
    std::vector<std::string> targets;
    for (const Finding& finding : CheckSite(fs)) {
      // The replaced index.html has a name finding of its own, which has nothing to do with the
      // link, so only findings in p.html are kept.
      if (finding.path == "input/News/p.html") targets.push_back(finding.target);
    }
    // One fault, one finding: a fragment into the replaced index page is
    // not looked for in the index page as well.
    ASSERT_EQ(targets.size(), 1u);
    // Safe to index only because of the ASSERT on the size above.
    EXPECT_EQ(targets[0], c.link);
  }
}

}  // namespace
}  // namespace check
