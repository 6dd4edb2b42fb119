// What a reader meets on the built pages, one row a case: the files a row
// adds to a clean https site, and what the check finds in them. The rows
// without findings are the look-alikes each rule must leave alone.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "tests/support/fake_file_system.h"

namespace check {
namespace {

// Templates with a language and a plain body, on a site published over
// https.
void AddCleanSite(site::FakeFileSystem& fs) {
  // The https address is what turns loads over http into findings; the row with an http address
  // expects none for the same kind of script.
  fs.AddFile("./tarnwell.toml", "[site]\nurl = \"https://example.org/\"\n");
  fs.AddFile("./templates/header.html",
             "<html lang=\"en\"><head><meta charset=\"utf-8\"></head><body>\n"
             "<p id=\"top\">Top</p>\n");
  fs.AddFile("./templates/article.html", "");
  fs.AddFile("./templates/footer.html", "</body></html>\n");
  fs.AddFile("./templates/index-b4.html", "");
  fs.AddFile("./templates/index-after.html", "");
  fs.AddFile("./output/pic.png", "");
  // A page without faults in every row: rows that change only the templates still have a page
  // built with them, and any finding about this one upsets the count. It has a <body>, so it is
  // wrapped and gets its lang from the header.
  fs.AddFile("./input/News/clean.html",
             "<title>C</title><body><p>Clean</p></body>");
}

// A wrapped page whose body's first line is line 2.
std::string Page(const std::string& body,
                 const std::string& html = "<html lang=\"en\">") {
  return html + "<head><title>P</title></head><body>\n" + body +
         "\n</body></html>";
}

// Asks for the exact place but only a piece of the message, so the wording around the phrase can
// change without touching the rows.
struct Expected {
  std::string place;  // "path:line: kind"
  std::string phrase;
};

TEST(ReaderCheckTest, EachRuleFindsItsCaseAndLeavesItsLookAlikes) {
  struct Case {
    // One fault is told once: a link around an image without alt gives an alt finding and no
    // link-text finding. An empty alt marks the image as decorative, so a link with nothing else
    // in it is told as having no text.
    const char* name;
    std::map<std::string, std::string> files;
    // For loads over http, the scheme matches in any letter case and each address in a srcset is
    // judged on its own. An address that starts with "//" takes the scheme of the page, so on an
    // https site it is no finding, and neither is a plain link, which loads nothing by itself.
    // Kinds listed under skip stay silent, but an unknown one such as "labels" is told at its line
    // in the settings.
    std::vector<Expected> findings;
  } cases[] = {
      {"images without alt",
       {{"./input/News/p.html",
         Page("<img src=\"pic.png\">\n<input type=\"image\" src=\"pic.png\">\n"
              "<map name=\"m\"><area href=\"p.html\"></map>")}},
       {{"input/News/p.html:2: alt", "\"pic.png\" has no alt"},
        {"input/News/p.html:3: alt", "no alt"},
        {"input/News/p.html:4: alt", "\"p.html\" has no alt"}}},
      {"decorative, named or hidden images",
       {{"./input/News/p.html",
         Page("<img src=\"pic.png\" alt=\"\"><img src=\"pic.png\" "
              "aria-label=\"Pic\"><img src=\"pic.png\" role=\"presentation\">"
              "<div aria-hidden=\"true\"><img src=\"pic.png\"></div>"
              "<template><img src=\"pic.png\"></template>"
              "<noscript><img src=\"pic.png\"></noscript>")}},
       {}},
      {"links without text",
       {{"./input/News/p.html",
         Page(
             "<a href=\"p.html\"></a>\n<a href=\"p.html\"><img src=\"pic.png\" "
             "alt=\"\"></a>\n<a href=\"p.html\"><i class=\"icon\"></i></a>")}},
       {{"input/News/p.html:2: link-text", "\"p.html\""},
        {"input/News/p.html:3: link-text", "\"p.html\""},
        {"input/News/p.html:4: link-text", "\"p.html\""}}},
      {"links a screen reader can name",
       {{"./input/News/p.html",
         Page("<a href=\"p.html\"><img src=\"pic.png\" alt=\"Home\"></a>"
              "<a href=\"p.html\" aria-label=\"Home\"></a>"
              "<a href=\"p.html\" title=\"Home\"></a><a name=\"here\"></a>"
              "<p><a href=\"p.html\"></p>Text</a>"
              "<a href=\"p.html\"><svg><title>Home</title></svg></a>")}},
       {}},
      {"a link whose only image has no alt is told once, as the image",
       {{"./input/News/p.html",
         Page("<a href=\"p.html\"><img src=\"pic.png\"></a>")}},
       {{"input/News/p.html:2: alt", "\"pic.png\""}}},
      {"ids used twice",
       {{"./input/News/p.html",
         Page("<p id=\"a\">1</p>\n<p id=\"a\">2</p>\n<a name=\"b\"></a>"
              "<p id=\"b\"></p>\n<p id=\"top\"></p>")}},
       {{"input/News/p.html:3: duplicate-id", "\"a\" is also at line 2"},
        {"input/News/p.html:4: duplicate-id", "\"b\" is also at line 4"},
        {"input/News/p.html:5: duplicate-id",
         "used by templates/header.html:2"}}},
      {"one element's id and name, and ids in a template element",
       {{"./input/News/p.html",
         Page("<a id=\"c\" name=\"c\"></a><template><p id=\"c\"></p>"
              "</template>")}},
       {}},
      {"form controls without a label",
       {{"./input/News/p.html",
         Page("<input name=\"q\">\n<select name=\"s\"></select>\n"
              "<textarea placeholder=\"Say\"></textarea>")}},
       {{"input/News/p.html:2: label", "<input name=\"q\"> has no label"},
        {"input/News/p.html:3: label", "<select name=\"s\">"},
        {"input/News/p.html:4: label", "a placeholder is no label"}}},
      {"labelled controls and controls with nothing to label",
       {{"./input/News/p.html",
         Page("<label>Name <input></label><label for=\"e\">Mail</label>"
              "<input id=\"e\"><input aria-label=\"Find\"><input title=\"T\">"
              "<input type=\"hidden\"><input type=\"submit\">"
              "<input type=\"button\" value=\"B\"><input hidden>")}},
       {}},
      {"an unclosed comment swallows the rest of the body and the footer",
       {{"./input/News/p.html", Page("<p>1</p>\n<!-- old\n<p>2</p>")}},
       {{"input/News/p.html:3: markup",
         "never closed: a browser shows nothing after it (the last 2 lines of "
         "the body, and the footer)"}}},
      {"a comment the build's </body> cuts",
       {{"./input/News/p.html", Page("<!-- <p>x</p> </body> -->\n<p>y</p>")}},
       {{"input/News/p.html:2: markup", "closed only after the </body>"}}},
      {"unclosed raw text elements",
       {{"./input/News/p.html", Page("<p>1</p>\n<title>T\n<p>2</p>")},
        {"./input/News/q.html", Page("<textarea aria-label=\"T\">\n<p>2</p>")}},
       {{"input/News/p.html:3: markup", "becomes the page's title"},
        {"input/News/q.html:2: markup", "text inside the box"}}},
      {"comments closed as browsers close them",
       {{"./input/News/p.html",
         Page("<!-- a --!><!--><!---><!-- b -- c -->\n<p>T</p>")}},
       {}},
      {"table content outside the cells, once a table",
       {{"./input/News/p.html",
         Page("<table><tr>\n<td>1</td></tr>\nStray <b>x</b><tr><td>2</td></tr>"
              "</table>\n<table><tr><td>3</td></tr></table>")}},
       {{"input/News/p.html:4: markup", "text stands in a <table> outside"}}},
      {"table content where it belongs",
       {{"./input/News/p.html",
         Page("<table>\n  <caption>C</caption><tr><td>1</td></tr>"
              "<input type=\"hidden\" name=\"h\"><script></script></table>")}},
       {}},
      {"content after </html> of a page copied whole",
       {{"./input/News/p.html",
         "<html lang=\"en\"><title>P</title><p>x</p></html>\n<p>After</p>"}},
       {{"input/News/p.html: body", "copied as it is"},
        {"input/News/p.html:2: markup", "the <p> after the end of the body"}}},
      {"loads over http on an https site",
       {{"./input/News/p.html",
         Page("<img src=\"http://a.org/p.png\" alt=\"P\">\n"
              "<script src=\"HTTP://a.org/s.js\"></script>\n"
              "<iframe src=\"http://a.org/\"></iframe>\n"
              "<form action=\"http://a.org/f\"></form>\n"
              "<picture><source srcset=\"https://a.org/1.png, "
              "http://a.org/2.png 2x\"><img src=\"pic.png\" alt=\"\">"
              "</picture>")}},
       {{"input/News/p.html:2: mixed", "the image \"http://a.org/p.png\""},
        {"input/News/p.html:3: mixed", "browsers block it"},
        {"input/News/p.html:4: mixed", "the frame"},
        {"input/News/p.html:5: mixed", "the form sends to"},
        {"input/News/p.html:6: mixed", "\"http://a.org/2.png\""}}},
      {"links over http are no loads",
       {{"./input/News/p.html",
         Page("<a href=\"http://a.org/\">A</a><img src=\"//a.org/p.png\" "
              "alt=\"P\">")}},
       {}},
      {"loads over http on an http site",
       {{"./tarnwell.toml", "[site]\nurl = \"http://example.org/\"\n"},
        {"./input/News/p.html",
         Page("<script src=\"http://a.org/s.js\"></script>")}},
       {}},
      {"a page copied whole without lang, and one that loses its own",
       {{"./input/News/p.html", "<title>P</title><p>x</p>"},
        {"./input/News/q.html", Page("<p>Bonjour</p>", "<html lang=\"fr\">")}},
       {{"input/News/p.html: body", "copied as it is"},
        {"input/News/p.html: lang", "the page writes no <html> tag"},
        {"input/News/q.html:1: lang", "loses lang=\"fr\""}}},
      {"lang on the templates only",
       {{"./input/News/p.html", Page("<p>x</p>", "<html>")}},
       {}},
      {"templates without lang, with an image, a control and a stray id",
       {{"./templates/header.html",
         "<html><head></head><body>\n<img src=\"pic.png\"><input name=\"q\">"
         "<p id=\"top\"></p>\n"},
        {"./templates/footer.html", "<p id=\"top\"></p></body></html>"}},
       {{"templates/footer.html:1: duplicate-id",
         "used by templates/header.html:2"},
        {"templates/header.html:1: lang",
         "the built pages' <html> has no lang"},
        {"templates/header.html:2: alt", "\"pic.png\""},
        {"templates/header.html:2: label", "<input name=\"q\">"}}},
      {"an unclosed comment in the header swallows every page",
       {{"./templates/header.html",
         "<html lang=\"en\"><head></head><body>\n<!-- nav\n"}},
       {{"templates/header.html:2: markup",
         "the last line of the template, and all that follows it on every "
         "page"}}},
      {"kinds the site switches off, and one no finding has",
       {{"./tarnwell.toml",
         "[site]\nurl = \"https://example.org/\"\n[check]\n"
         "skip = [\"label\", \"mixed\", \"labels\"]\n"},
        {"./input/News/p.html",
         Page(
             "<input name=\"q\"><script src=\"http://a.org/s.js\"></script>")}},
       {{"tarnwell.toml:4: settings",
         "no finding is of the kind \"labels\"; the kinds are alt, anchor"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so files added by one row cannot cause findings in the next.
    site::FakeFileSystem fs;
    AddCleanSite(fs);
    // Has to come after the clean site: rows that bring their own header.html, footer.html or
    // tarnwell.toml count on the later text taking the place of the earlier one.
    for (const auto& [path, text] : c.files) fs.AddFile(path, text);

    const std::vector<Finding> findings = CheckSite(fs);

    // Used only to print what was found when the count is wrong; the comparison itself reads the
    // fields.
    std::vector<std::string> found;
    for (const Finding& finding : findings)
      found.push_back(FormatFinding(finding));
    // Ends the whole test on a wrong count, so later rows do not run until it is right. The loop
    // below relies on it, since it uses one index for both lists.
    ASSERT_EQ(findings.size(), c.findings.size())
        << testing::PrintToString(found);
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& finding = findings[i];
      EXPECT_EQ(finding.path +
                    (finding.line ? ":" + std::to_string(finding.line)
                                  : std::string()) +
                    ": " + finding.kind,
                c.findings[i].place);
      EXPECT_NE(finding.message.find(c.findings[i].phrase), std::string::npos)
          << finding.message;
    }
  }
}

// One image missing its alt on many pages is one cause, however each page
// writes its way to it.
TEST(ReaderCheckTest, AnImageWithoutAltIsOneCauseAcrossPages) {
  site::FakeFileSystem fs;
  AddCleanSite(fs);
  // Takes the place of the clean site's settings. With this layout pages keep their folders, so
  // b.html in en has to write "../pic.png" for the picture that a.html calls "pic.png".
  fs.AddFile("./tarnwell.toml", "[build]\nlayout = \"folders\"\n");
  fs.AddFile("./input/a.html", Page("<img src=\"pic.png\">"));
  fs.AddFile("./input/en/b.html", Page("<img src=\"../pic.png\">"));
  fs.AddFile("./input/pic.png", "");

  const std::vector<Finding> findings = CheckSite(fs);

  // Exactly two, one for each page that shows the picture: the clean page and the templates add
  // none. The lines below read both entries, so a wrong count must stop the test here.
  ASSERT_EQ(findings.size(), 2u) << testing::PrintToString(findings.size());
  EXPECT_EQ(findings[0].kind, "alt");
  // Holds only if the cause is formed from the file that the address leads to. Formed from the
  // address as written, "pic.png" and "../pic.png" would count as two causes.
  EXPECT_EQ(findings[0].cause, findings[1].cause);
}

}  // namespace
}  // namespace check
