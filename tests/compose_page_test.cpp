/*
 * Checks how a source page, its templates, a category and a date become one finished page.
 * FindBody is compared with a single regular expression over the same inputs; everything else goes
 * through ComposePage. That call reads title and keywords from the source, wraps the body in the
 * templates or keeps the source as it is, fills the title elements, puts a head block at each
 * lower-case </head> and replaces the date markers last. The tables pin down that order and the
 * exact bytes, so a change in either shows up as a failed case.
 */
#include "site/compose_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "site/regex.h"

namespace site {
namespace {

using namespace std::string_literals;

// Day and month have one digit each, so the expected stamp 05-03-2024 also shows the zero padding.
constexpr CalendarDate kMarch5th2024{2024, 3, 5};

// The block that stands before every "</head>" of a composed page.
std::string HeadBlock(const std::string& title, const std::string& keywords,
                      const std::string& category) {
  // Lines end in CR LF, but nothing follows </head>: the block takes the place of the tag, and
  // whatever came after the tag follows directly.
  return "\t<title>" + title + "</title>\r\n" +
         "\t<meta name=\"keywords\" content=\"" + keywords + "\">\r\n" +
         "\t<meta name=\"classification\" content=\"" + category + "\">\r\n" +
         "</head>";
}

// The body is found in two searches; they must find what the one pattern
// "<body.*?>(.*?)</body>" finds.
TEST(FindBodyTest, FindsWhatTheBodyPatternFinds) {
  // The reference for FindBody. Both quantifiers are lazy, so the tag ends at the first > and the
  // body at the first closing tag.
  const Regex plain("<body.*?>(.*?)</body>", CaseMode::kInsensitive,
                    Regex::Engine::kInterpreter);
  // The awkward inputs matter most. In the onload page the tag ends at the > inside the attribute,
  // so the body is b">x; <bodyguard> counts as a body tag, since the pattern asks for no word end;
  // and </bodY > with its space closes nothing.
  const char* pages[] = {
      "<html><body>text</body></html>",
      "<BODY bgcolor=white>Text</Body>",
      "<body onload=\"a>b\">x</body>",
      "<body>",
      "<body no end",
      "</body><body>late",
      "<body>one</body><body>two</body>",
      "<body></body>",
      "<bodyguard>in</body>",
      "a <body>b\r\n<body>c</body>",
      "<body>x</bodY >y</body>",
      "",
      "no body at all",
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const auto expected = plain.Find(page);
    const std::optional<std::string_view> found = FindBody(page);
    // Has to stop the test on a mismatch: the comparison below reads both results, and one of them
    // would be empty.
    ASSERT_EQ(expected.has_value(), found.has_value());
    if (found) {
      EXPECT_EQ((*expected)[1], *found);
    }
  }
}

// The block is spelled out here instead of taken from HeadBlock, so a slip in that helper cannot
// hide the same slip in the code. Quotes and < in the title are copied unescaped.
TEST(ComposePageTest, HeadBlockHasTheseBytes) {
  const ComposedPage page = ComposePage(
      "<title>T \"q\" <b></title>"
      "<meta name=\"keywords\" content=\"k1, k2\"></head>",
      "", "", "", "C#", kMarch5th2024);
  EXPECT_EQ(
      "<title>T \"q\" <b></title>"
      "<meta name=\"keywords\" content=\"k1, k2\">"
      "\t<title>T \"q\" <b></title>\r\n"
      "\t<meta name=\"keywords\" content=\"k1, k2\">\r\n"
      "\t<meta name=\"classification\" content=\"C#\">\r\n"
      "</head>",
      page.text);
}

TEST(ComposePageTest, FindsTitleAndKeywords) {
  const std::string placeholder = kNoTitlePlaceholder;
  // Tags match in either case but otherwise need the exact form: an attribute in <title>, a second
  // space or single quotes mean not found. The meta element must also end: content="a" with no >
  // after it gives no keywords, while content="a"b"> gives a.
  struct Case {
    const char* name;
    std::string source;
    std::string title;
    // Kept apart from the title, because an untitled page still returns a title text, the
    // placeholder.
    bool found;
    std::string keywords;
  } cases[] = {
      {"title found", "<head><title>Hello world</title></head>", "Hello world",
       true, ""},
      {"capital tags", "<HEAD><TITLE>Hello</TITLE></HEAD>", "Hello", true, ""},
      {"tags in mixed case", "<Title>Hi</tITLE>", "Hi", true, ""},
      {"empty title element", "<title></title>", placeholder, false, ""},
      {"title with attributes", "<title lang=\"en\">Hi</title>", placeholder,
       false, ""},
      {"space before the tag's end", "<title >Hi</title>", placeholder, false,
       ""},
      {"title never closed", "<title>Hi", placeholder, false, ""},
      {"empty source", "", placeholder, false, ""},
      {"title over several lines", "<title>Line one\r\nline two</title>",
       "Line one\r\nline two", true, ""},
      {"first title element counts", "<title>A</title><title>B</title>", "A",
       true, ""},
      {"title runs to the first closing", "<title>a<title>b</title>",
       "a<title>b", true, ""},
      {"dollar digit and backslash", "<title>$1 \\ \\1</title>", "$1 \\ \\1",
       true, ""},
      {"NUL and high bytes", "<title>a\0\xE9\xFF</title>"s, "a\0\xE9\xFF"s,
       true, ""},
      {"keywords in the exact form",
       "<meta name=\"keywords\" content=\"a, b\"><title>T</title>", "T", true,
       "a, b"},
      {"keywords in capitals", "<META NAME=\"KEYWORDS\" CONTENT=\"x y\">",
       placeholder, false, "x y"},
      {"keywords first element counts",
       "<meta name=\"keywords\" content=\"1\"><meta name=\"keywords\" "
       "content=\"2\">",
       placeholder, false, "1"},
      {"keywords attributes swapped", "<meta content=\"a\" name=\"keywords\">",
       placeholder, false, ""},
      {"keywords in single quotes", "<meta name='keywords' content='a'>",
       placeholder, false, ""},
      {"keywords with two spaces", "<meta  name=\"keywords\" content=\"a\">",
       placeholder, false, ""},
      {"keywords in the XHTML form end at their quote",
       "<meta name=\"keywords\" content=\"a, b\" />\r\n"
       "<title>T</title>\r\n<link rel=\"stylesheet\" href=\"x.css\">\r\n"
       "<script src=\"x.js\"></script>",
       "T", true, "a, b"},
      {"keywords end at the first quote",
       "<meta name=\"keywords\" content=\"a\"b\">", placeholder, false, "a"},
      {"keywords over two lines",
       "<meta name=\"keywords\" content=\"a,\r\nb\">", placeholder, false,
       "a,\r\nb"},
      {"empty keywords", "<meta name=\"keywords\" content=\"\">", placeholder,
       false, ""},
      {"keywords element never ended", "<meta name=\"keywords\" content=\"a\"",
       placeholder, false, ""},
      {"keywords quote never closed", "<meta name=\"keywords\" content=\"a>",
       placeholder, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The templates hold no title or keywords, so what is found can come from the source alone.
    const ComposedPage page =
        ComposePage(c.source, "<h>", "<a>", "<f>", "News", kMarch5th2024);
    EXPECT_EQ(c.title, page.title);
    EXPECT_EQ(c.found, page.titleFound);
    EXPECT_EQ(c.keywords, page.keywords);
  }
}

// Each lower-case title element in the result is filled, so a source without a body that holds the
// titles T and old ends up with T twice. Capital <TITLE> and </HEAD> are left as they are. Text
// that a step inserts is not searched again by that step: a </head> inside the title gets its
// block once, and the copy within the block stays.
TEST(ComposePageTest, ComposesThePageText) {
  const std::string hb_t = HeadBlock("T", "", "News");
  struct Case {
    const char* name;
    std::string source;
    // Used when the source has a complete body element. Several cases without one pass [header] to
    // show that it is left out.
    std::string header;
    std::string expected;
  } cases[] = {
      {"body wrapped in the templates",
       "<html><head><title>T</title></head><body class=\"c\">Hi\r\n</body>"
       "</html>",
       "<html><head><title>x</title></head><body>",
       "<html><head><title>T</title>" + hb_t +
           "<body>[article]Hi\r\n"
           "[footer]"},
      {"a > in the body tag's attribute ends the tag",
       "<title>T</title><body onload=\"a>b\">X</body>", "<head></head>",
       "<head>" + hb_t + "[article]b\">X[footer]"},
      {"first body element, to its first closing",
       "<title>T</title><body>A</body><body>B</body>", "",
       "[article]A[footer]"},
      {"no body: the source itself, title and head block added",
       "<html><head><title>T</title><title>old</title></head>text</html>",
       "<head>[header]</head>",
       "<html><head><title>T</title><title>T</title>" + hb_t + "text</html>"},
      {"body without a > is not wrapped",
       "<title>T</title><title>z</title><body", "[header]",
       "<title>T</title><title>T</title><body"},
      {"body without closing is not wrapped", "<title>T</title><body>x",
       "[header]", "<title>T</title><body>x"},
      {"capital title tags, not wrapped, stay as they were",
       "<HEAD><TITLE>Big</TITLE></head>", "[header]",
       "<HEAD><TITLE>Big</TITLE>" + HeadBlock("Big", "", "News")},
      {"capital title tags, wrapped, fill the template",
       "<TITLE>Big</TITLE><BODY>b</BODY>", "<title>x</title><TITLE>y</TITLE>",
       "<title>Big</title><TITLE>y</TITLE>[article]b[footer]"},
      {"template title over several lines", "<title>T</title><body>b</body>",
       "<title>\r\nx\r\n</title>", "<title>T</title>[article]b[footer]"},
      {"every head end gets a block", "<title>T</title><body>b</body>",
       "<head></head><head></head>",
       "<head>" + hb_t + "<head>" + hb_t + "[article]b[footer]"},
      {"head end in capitals gets none", "<title>T</title><body>b</body>",
       "</HEAD>", "</HEAD>[article]b[footer]"},
      {"empty source", "", "[header]", ""},
      {"untitled page carries the placeholder", "<title></title><body>b</body>",
       "<title>x</title></head>",
       "<title>(This document has no TITLE section!)</title>" +
           HeadBlock(kNoTitlePlaceholder, "", "News") + "[article]b[footer]"},
      {"keywords reach the head block",
       "<meta name=\"keywords\" content=\"k\"><title>T</title><body>b</body>",
       "</head>", HeadBlock("T", "k", "News") + "[article]b[footer]"},
      {"date marker everywhere", "<title>T</title><body>on ###date###</body>",
       "###date######date###",
       "05-03-202405-03-2024[article]on 05-03-2024[footer]"},
      {"date marker inside title and keywords",
       "<meta name=\"keywords\" content=\"k ###date###\">"
       "<title>Day ###date###</title></head>",
       "",
       "<meta name=\"keywords\" content=\"k 05-03-2024\">"
       "<title>Day 05-03-2024</title>" +
           HeadBlock("Day 05-03-2024", "k 05-03-2024", "News")},
      {"head end inside the title is replaced by the later step only",
       "<title>x</head>y</title>", "",
       "<title>x" + HeadBlock("x</head>y", "", "News") + "y</title>"},
      {"dollar digit and backslash in the title",
       "<title>$1\\0\\</title><body>b</body>", "<title></title></head>",
       "<title>$1\\0\\</title>" + HeadBlock("$1\\0\\", "", "News") +
           "[article]b[footer]"},
      {"NUL and high bytes", "<title>\xE9\0</title><body>\0\xFF\x80</body>"s,
       "<title>\0</title>"s,
       "<title>\xE9\0</title>[article]\0\xFF\x80[footer]"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bracketed words mark where each template lands, so the expected text shows the order
    // header, article, body, footer.
    const ComposedPage page = ComposePage(c.source, c.header, "[article]",
                                          "[footer]", "News", kMarch5th2024);
    EXPECT_EQ(c.expected, page.text);
  }
}

// The returned title keeps its ###date### marker, while the page text has it replaced: the date
// step works on the text and leaves the title field alone.
TEST(ComposePageTest, ReturnedTitleIsTheOneFound) {
  const ComposedPage page = ComposePage("<title>Day ###date###</title>", "", "",
                                        "", "News", kMarch5th2024);
  EXPECT_EQ("Day ###date###", page.title);
  EXPECT_EQ("<title>Day 05-03-2024</title>", page.text);
}

TEST(ComposePageTest, DateStampIsDayMonthYear) {
  struct Case {
    const char* name;
    CalendarDate date;
    const char* stamp;
  } cases[] = {
      {"one digit day and month", {2024, 3, 5}, "05-03-2024"},
      {"two digits each", {1999, 12, 31}, "31-12-1999"},
      {"year in four digits", {987, 1, 1}, "01-01-0987"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a body the source passes through, so the brackets stay and only the marker between
    // them changes: [###date###] becomes [05-03-2024].
    EXPECT_EQ(std::string("[") + c.stamp + "]",
              ComposePage("[###date###]", "", "", "", "News", c.date).text);
  }
}

}  // namespace
}  // namespace site
