/*
 * Scans short pages with ScanHtml and compares the facts it gathers with what a browser's parser
 * makes of the same text. Most facts are lists of items, which Lines turns into strings so that
 * one comparison covers value, line and order. Byte offsets are left out there and have a test of
 * their own.
 */
#include "check/html_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace check {
namespace {

// An item with an empty value, such as an inline <style>, gives the line and a trailing space: "8
// ".
std::vector<std::string> Lines(const std::vector<HtmlItem>& items) {
  std::vector<std::string> lines;
  for (const HtmlItem& item : items) {
    lines.push_back(std::to_string(item.line) + " " + item.value);
  }
  return lines;
}

using Texts = std::vector<std::string>;

TEST(HtmlScanTest, GathersWhatTheChecksNeedWithTheirLines) {
  const HtmlFacts facts = ScanHtml(
      "<!DOCTYPE html>\r\n"
      "<HTML><head>\r\n"
      "<meta charset=\"UTF-8\">\r\n"
      "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; "
      "charset=iso-8859-1\">\r\n"
      "<Title id=t>Hi</TITLE>\r\n"
      "<meta content='a, b' NAME=Keywords />\r\n"
      "<link rel=\"alternate stylesheet\" href=\"alt.css\">\r\n"
      "<link rel=\"icon\" href=\"i.png\"><style>p{}</style>\r\n"
      "<script src=\"a.js\"></script><script>go()</script>\r\n"
      "</head>\r\n"
      "<body onload=\"go()\"\r\n"
      "  class=x>\r\n"
      "<a name=\"n\" href=\"b.html?x=1&amp;y=2\">b</a>\r\n"
      "<img\r\n"
      "  src=\"p.png\" id=\"pic\">\r\n"
      "<!-- <a href=\"commented.html\"> -->\r\n"
      "<svg><a href=\"#pic\"/></svg>\r\n"
      "<body id=\"second\">\r\n");

  EXPECT_EQ(Lines(facts.links), (Texts{"7 alt.css", "8 i.png", "9 a.js",
                                        "13 b.html?x=1&y=2", "15 p.png",
                                        "17 #pic"}));
  // A second <body> tag adds its id to the one body element, as browsers
  // do.
  EXPECT_EQ(Lines(facts.anchors),
            (Texts{"5 t", "18 second", "13 n", "15 pic"}));
  EXPECT_EQ(Lines(facts.charsets), (Texts{"3 UTF-8", "4 iso-8859-1"}));
  EXPECT_EQ(Lines(facts.stylesheets), (Texts{"7 alt.css", "8 "}));
  EXPECT_EQ(Lines(facts.scripts), (Texts{"9 a.js", "9 "}));
  // The value here is the tag as written, with its own case and quotes.
  EXPECT_EQ(Lines(facts.keywords_metas),
            (Texts{"6 <meta content='a, b' NAME=Keywords />"}));
  EXPECT_EQ(Lines(facts.titles), (Texts{"5 <Title id=t>"}));
  ASSERT_TRUE(facts.body.has_value());
  // The body keeps the place and attributes of its first tag. The id of the second tag appears
  // only among the anchors.
  EXPECT_EQ(facts.body->line, 11u);
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(facts.body->attributes,
            (Attributes{{"onload", "go()"}, {"class", "x"}}));
}

TEST(HtmlScanTest, ElementsTheParserImpliesAreNotInTheText) {
  // The parser makes html, head and body elements for this text, but no tag for them is written,
  // so there is no body to report.
  const HtmlFacts facts = ScanHtml("<title>T</title><p>Text");
  EXPECT_FALSE(facts.body.has_value());
  EXPECT_EQ(Lines(facts.titles), (Texts{"1 <title>"}));
}

TEST(HtmlScanTest, OffsetsCountBytesOfAnyEncoding) {
  // Latin-1 bytes are no UTF-8; positions still count them.
  const std::string text = "<p>\xE9\xE9</p><a href=\"x.html\">";
  const HtmlFacts facts = ScanHtml(text);
  ASSERT_EQ(facts.links.size(), 1u);
  // The href starts at byte 12: 3 for <p>, 2 for the Latin-1 letters, 4 for </p> and 3 for "<a ".
  // Counting each letter as two bytes of UTF-8 would give 14.
  EXPECT_EQ(text.substr(facts.links[0].offset, 4), "href");
}

}  // namespace
}  // namespace check
