/*
 * Tests the limits a page must keep to before it is parsed: the depth of nesting, the attributes
 * on one tag, and the formatting elements a parser would make again. FindPastParseBound gets
 * generated texts, some far past a bound, some right at it and some merely long, and must give the
 * line and the reason or nothing. The last test goes through ScanHtml and checks that a text past
 * a bound comes back marked, without facts.
 */
#include "check/parse_bound.h"

#include <gtest/gtest.h>

#include <string>

#include "check/html_scan.h"

namespace check {
namespace {

std::string Repeat(const std::string& part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Gives a0=v a1="v>" a2=v and so on. The names differ, so none is a duplicate, and every second
// value holds a quoted ">" that must not be taken for the end of the tag.
std::string Attributes(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += " a" + std::to_string(i) + (i % 2 ? "=\"v>\"" : "=v");
  }
  return text;
}

// `count` <b> tags, each with attributes of its own.
std::string DistinctBolds(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The id keeps the tags apart: HTML parsing remembers at most three identical formatting
    // elements, so 400 plain <b> tags would be made again as three.
    text += "<b id=b" + std::to_string(i) + ">";
  }
  return text;
}

// Texts at kMaxNesting and kMaxAttributes must pass and texts one past them must not. Two expected
// phrases spell the bounds out as 512 and 256, so changing either constant means changing its
// phrase, and for nesting also the offset in the last test.
TEST(ParseBoundTest, PagesPastABoundAreToldAndOrdinaryOnesPass) {
  struct Case {
    const char* name;
    // The bound on remaking concerns the work and not the length: 400 open <b> tags over 10,000
    // new paragraphs would make four million elements from less than 100 KB of text. The row with
    // 20 tags over 5,000 paragraphs comes to 100,000 and passes.
    std::string text;
    unsigned line;  // where the bound is passed; 0 for none
    const char* says;
  } cases[] = {
      {"unclosed <div>s", "<p>a\n" + Repeat("<div>", 100000), 2,
       "too deeply nested to check"},
      {"<div/> opens a <div> in HTML", Repeat("<div/>", 600), 1,
       "too deeply nested to check"},
      {"unclosed <b>s", "\n\n" + Repeat("<b>x", 600), 3,
       "too deeply nested to check"},
      {"one past the deepest nesting", Repeat("<div>", kMaxNesting + 1), 1,
       "more than 512 deep"},
      {"one element with 50,000 attributes",
       "<title>t</title>\n<p" + Attributes(50000) + ">", 2,
       "too many to check"},
      {"one attribute past the most",
       "<p" + Attributes(kMaxAttributes + 1) + ">", 1,
       "more than 256 attributes"},
      {"attributes of a tag the text ends in",
       "\n<p" + Attributes(kMaxAttributes + 1), 2, "too many to check"},
      {"attributes of an end tag", "</p" + Attributes(kMaxAttributes + 1) + ">",
       1, "too many to check"},
      // The parser runs no scripts: what <noscript> holds is markup to it.
      {"elements in <noscript>",
       "<noscript>" + Repeat("<div>", kMaxNesting + 1), 1,
       "too deeply nested to check"},
      {"elements after a comment ended by \"--!>\"",
       "<!-- x --!>" + Repeat("<div>", kMaxNesting + 1), 1,
       "too deeply nested to check"},
      // The parser makes again, in each paragraph, every formatting element
      // an earlier paragraph's end closed: 400 of them, 10,000 times.
      {"formatting elements made again at each block",
       "<p>" + DistinctBolds(400) + "\n" + Repeat("</p><p>x", 10000), 2,
       "made again at each new block"},
      // Ordinary pages, however long.
      {"the deepest nesting", Repeat("<div>", kMaxNesting), 0, ""},
      {"paragraphs that each leave their <font> open",
       Repeat("<p><font face=\"Arial\" size=2>Hand-written text.</p>\n", 20000),
       0, ""},
      {"a few formatting elements left open over a long page",
       "<p>" + DistinctBolds(20) + Repeat("</p><p>Text of a paragraph.", 5000),
       0, ""},
      // An end tag closes its element and every one inside it: custom
      // elements whose long names share their first 40 bytes are apart.
      {"long custom element names",
       Repeat("<my-site-navigation-drawer-with-a-long-name-a>"
              "<my-site-navigation-drawer-with-a-long-name-b>"
              "</my-site-navigation-drawer-with-a-long-name-a>",
              kMaxNesting + 100),
       0, ""},
      {"deep nesting closed again",
       Repeat(Repeat("<div><span>", 200) + "x" + Repeat("</span></div>", 200),
              50),
       0, ""},
      {"closing tags close what was opened after them",
       Repeat("<div><span><b>x</div>", 2000), 0, ""},
      {"elements HTML does not name close by their own end tags",
       Repeat("<x-card><x-row><my-cell>x</x-card>", 2000), 0, ""},
      {"end tags in other letter case",
       Repeat("<DIV><Font><TT>x</tt></fONT></div>", 2000), 0, ""},
      {"an end tag of an element never opened closes nothing",
       Repeat("<x-a>", 300) + Repeat("</x-b></p></li>", 300) +
           Repeat("<x-c>", 300),
       1, "too deeply nested to check"},
      {"paragraphs and list items left open",
       "<ul>" + Repeat("<li><p>item", 5000) + "</ul>" + Repeat("<p>text", 5000),
       0, ""},
      {"table cells and rows left open",
       "<table>" + Repeat("<tr><td>a<td>b<th>c", 3000) + "</table>", 0, ""},
      {"definition lists, options and headings",
       "<dl>" + Repeat("<dt>a<dd>b", 1000) + "</dl><select>" +
           Repeat("<optgroup><option>x<option>y", 1000) + "</select>" +
           Repeat("<h2>x<h3>y", 1000),
       0, ""},
      {"links left open", Repeat("<a href=\"#x\">link", 3000), 0, ""},
      {"void elements", Repeat("<br><img src=a.png><input><hr><meta>", 3000), 0,
       ""},
      {"self-closed elements in svg",
       "<svg>" + Repeat("<path d=\"M0 0\"/><circle r=\"1\" />", 3000) +
           "</svg>",
       0, ""},
      {"tags in comments, scripts and styles",
       "<!--" + Repeat("<div>", 3000) + "--><script>" + Repeat("<div>", 3000) +
           "</SCRIPT><style>" + Repeat("<div a b c>", 3000) + "</style>" +
           "<textarea>" + Repeat("<div>", 3000) + "</textarea>",
       0, ""},
      {"the rest is plain text", "<plaintext>" + Repeat("<div>", 3000), 0, ""},
      {"many attributes over many elements",
       Repeat("<p" + Attributes(100) + ">x</p>", 1000), 0, ""},
      {"the most attributes", "<p" + Attributes(kMaxAttributes) + ">", 0, ""},
  };
  // Some rows pass or fail by how end tags are matched. Were the long custom names compared by
  // their first 40 bytes, each </...-a> would close only the inner -b, one element would stay open
  // per round, and 612 rounds would pass 512. In the row of stray end tags, 300 <x-a> and 300
  // <x-c> reach 600 only if the strays between them close nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PastParseBound> past = FindPastParseBound(c.text);
    if (c.line == 0) {
      // The message is streamed only when the expectation fails, that is, when there is a value to
      // read it from.
      EXPECT_FALSE(past) << past->message;
      continue;
    }
    ASSERT_TRUE(past);
    EXPECT_EQ(past->line, c.line);
    EXPECT_NE(past->message.find(c.says), std::string::npos) << past->message;
  }
}

TEST(ParseBoundTest, ATextPastABoundIsNotParsed) {
  const HtmlFacts facts = ScanHtml(
      "<title>t</title>\n<a href=\"b.html\" id=x>" + Repeat("<div>", 100000));
  ASSERT_TRUE(facts.unparsed);
  EXPECT_EQ(facts.unparsed->line, 2u);
  // The <div> that nests one deeper than the bound: the 512th, after <a>.
  EXPECT_EQ(facts.unparsed->offset, 39u + 511u * 5u);
  // The title, the link and the id all stand before the place where the bound is passed. They must
  // be missing all the same: a page is scanned whole or not at all.
  EXPECT_TRUE(facts.links.empty());
  EXPECT_TRUE(facts.anchors.empty());
  EXPECT_TRUE(facts.titles.empty());
}

}  // namespace
}  // namespace check
