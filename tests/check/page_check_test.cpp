/*
 * Checks how one page's text is judged against what the build keeps of it: the range between the
 * body tags, the links and anchors inside that range, and the head parts that the templates may or
 * may not give again. Pages are put together as strings, passed through CheckPage with a Wrapping,
 * and their findings compared as printed lines. A Wrapping made from a scanned header plays the
 * templates, and an empty one gives nothing back.
 */
#include "check/page_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/html_scan.h"

namespace check {
namespace {

// Comparing the printed form covers path, line, kind, wording and order in one string comparison.
std::vector<std::string> Shown(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    lines.push_back(FormatFinding(finding));
  }
  return lines;
}

// The range follows the build's reading and not a browser's: a tag ends at its first ">", even one
// inside quotes, and a <body> inside a comment counts. So <body title="a>b">T keeps b">T, and a
// <body> without an end tag gives no range at all.
TEST(PageCheckTest, BodyRangeIsWhatTheBuildKeeps) {
  struct Case {
    const char* name;
    std::string text;
    std::string kept;  // "-" for no body
  } cases[] = {
      {"plain", "<head></head><body>Text</body>", "Text"},
      {"capitals and attributes", "<BODY class=\"a\">Text</BoDy>x</body>",
       "Text"},
      {"a \">\" in an attribute ends the tag", "<body title=\"a>b\">T</body>",
       "b\">T"},
      {"no end tag", "<body>Text", "-"},
      {"body in a comment first", "<!-- <body> -->\r\n<body>T</body>",
       " -->\r\n<body>T"},
      {"no body", "<p>Text</p>", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto range = FindBody(c.text);
    // The end offset is exclusive, so the difference is the length that substr takes. An absent
    // range becomes "-", which keeps it apart from a body that is there but empty.
    EXPECT_EQ(range ? c.text.substr(range->begin, range->end - range->begin)
                    : "-",
              c.kept);
  }
}

TEST(PageCheckTest, WhatTheTemplatesAlsoGiveIsNotLost) {
  const HtmlFacts header = ScanHtml(
      "<head><meta charset=utf-8><link rel=stylesheet href=site.css>"
      "<script src=site.js></script></head><body class=site>");
  // The list holds pointers, so the header has to be a named object; declared first, it also
  // outlives the wrapping.
  const Wrapping wrapping = WrappingOf({&header});
  struct Case {
    const char* name;
    const char* head;
    const char* body_tag;
    std::vector<std::string> findings;
  } cases[] = {
      {"same as the templates",
       "<meta charset=\"UTF-8\"><link rel=stylesheet href=site.css>"
       "<script src=site.js></script>",
       "<body class=site>", {}},
      {"other charset, bytes outside ASCII",
       "<meta charset=\"windows-1252\"><meta name=author content=\"Ren\xe9\">",
       "<body>",
       {"p.html:1: lost: the built page loses the charset declaration "
        "\"windows-1252\" and will show garbled: its bytes outside ASCII are "
        "read as \"utf-8\", which the templates declare"}},
      {"other stylesheet and inline script",
       "<link rel=stylesheet href=own.css>\n<script>x()</script>", "<body>",
       {"p.html:1: lost: the built page loses the stylesheet \"own.css\": "
        "only the <body> goes into the built page",
        "p.html:2: lost: the built page loses this inline script: only the "
        "<body> goes into the built page"}},
      {"other body attribute value", "", "<body class=wide id=b>",
       {"p.html:1: lost: the built page loses the <body> attributes class, "
        "id: it gets the templates' <body> tag"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("<html><head><title>T</title>") +
                             c.head + "</head>" + c.body_tag +
                             "<p>Text</p></body></html>";
    EXPECT_EQ(Shown(CheckPage("p.html", text, wrapping).findings), c.findings);
  }
}

// In the wrapped page the icon in the head, the id of the <body> tag itself and the link after
// </body> all drop out, which leaves "in.html" and "in". Without a <body> the page is copied
// whole, and its links and anchors count wherever they stand.
TEST(PageCheckTest, KeepsOnlyTheLinksAndAnchorsOfTheBuiltPart) {
  const PageCheck wrapped = CheckPage(
      "p.html",
      "<head><title>T</title><link rel=icon href=i.png></head>"
      "<body id=b><a id=in href=in.html></a></body>"
      "<a id=out href=out.html></a>",
      Wrapping{});
  EXPECT_TRUE(wrapped.wrapped);
  // Has to stop the test on a wrong size, because the next line reads the first element.
  ASSERT_EQ(wrapped.links.size(), 1u);
  EXPECT_EQ(wrapped.links[0].value, "in.html");
  EXPECT_EQ(wrapped.anchors, std::vector<std::string>{"in"});

  const PageCheck copied = CheckPage(
      "p.html", "<title>T</title><a id=a href=a.html></a>", Wrapping{});
  EXPECT_FALSE(copied.wrapped);
  ASSERT_EQ(copied.links.size(), 1u);
  EXPECT_EQ(copied.anchors, std::vector<std::string>{"a"});
}

// Letter case does not matter to the build, but the form of the tag does: an attribute on <title>
// or single quotes around the keywords hide them from it, although a parser would find both.
TEST(PageCheckTest, TitlesAndKeywordsTheBuildDoesNotRead) {
  struct Case {
    const char* name;
    const char* head;
    const char* finding;  // "" for none
  } cases[] = {
      {"plain", "<title>T</title><meta name=\"keywords\" content=\"a\">", ""},
      {"capitals", "<TITLE>T</TITLE><META NAME=\"KEYWORDS\" CONTENT=\"a\">",
       ""},
      {"no title: the head's line", "",
       "p.html:1: title: there is no <title>: the index lists the page as "
       "\"(This document has no TITLE section!)\""},
      {"title with an attribute", "<title lang=en>T</title>",
       "p.html:1: title: the build reads only a plain <title> tag, not "
       "<title lang=en>: the index lists the page as \"(This document has no "
       "TITLE section!)\""},
      {"keywords in single quotes",
       "<title>T</title><meta name='keywords' content='a'>",
       "p.html:1: keywords: the build does not read keywords written as "
       "<meta name='keywords' content='a'>: it reads only <meta "
       "name=\"keywords\" content=\"...\">, so the page gets no keywords"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("<html><head>") + c.head +
                             "</head><body>B</body></html>";
    const std::vector<std::string> found =
        Shown(CheckPage("p.html", text, Wrapping{}).findings);
    // A row demands exactly one finding or none, so a second finding for the same head also fails
    // it.
    EXPECT_EQ(found, *c.finding ? std::vector<std::string>{c.finding}
                                : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace check
