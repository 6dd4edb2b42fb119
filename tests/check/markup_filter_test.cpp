/*
 * Checks that FilterMarkup can drop most character data from a page without changing what ScanHtml
 * finds in it. The same tricky texts are scanned whole and filtered, and run through both the fast
 * path and the full step, so each way serves as the measure for the other. A table of exact
 * outputs fixes which bytes stay, and real pages from disk go through the same comparison. Offsets
 * matter throughout, as facts found in the filtered text must point into the original.
 */
#include "check/markup_filter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "check/html_scan.h"

namespace check {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Every fact with its line and offset, one a line, for readable diffs.
std::string Dump(const HtmlFacts& facts) {
  // Both scans of a text go through this, so a fact that is missing, moved or out of order shows
  // up as a line that differs. What a reader meets is not in the dump and has to be compared
  // separately.
  std::ostringstream out;
  auto items = [&](const char* kind, const std::vector<HtmlItem>& list) {
    for (const HtmlItem& item : list) {
      out << kind << ' ' << item.line << ':' << item.offset << ' '
          << item.value << '\n';
    }
  };
  items("link", facts.links);
  items("anchor", facts.anchors);
  items("charset", facts.charsets);
  items("stylesheet", facts.stylesheets);
  items("script", facts.scripts);
  items("keywords", facts.keywords_metas);
  items("title", facts.titles);
  // A page without a written <body> tag gives no body line at all, which differs from a body
  // without attributes.
  if (facts.body) {
    out << "body " << facts.body->line << ':' << facts.body->offset;
    for (const auto& [name, value] : facts.body->attributes) {
      out << ' ' << name << '=' << value;
    }
    out << '\n';
  }
  return out.str();
}

// The filtered text is a subsequence of the original, and each kept byte
// maps back to its own place.
void ExpectMapsBack(const std::string& text, const FilteredMarkup& filtered) {
  std::size_t previous = 0;
  for (std::size_t i = 0; i < filtered.text.size(); ++i) {
    const std::size_t original = filtered.OriginalOffset(i);
    // Asserted, not just expected, because the next line reads the original text at this offset.
    ASSERT_LT(original, text.size()) << "filtered byte " << i;
    EXPECT_EQ(text[original], filtered.text[i]) << "filtered byte " << i;
    // The first kept byte may come from offset 0, which is not greater than the starting value of
    // previous. From the second byte on, each offset must be past the one before, so no byte is
    // repeated or moved.
    if (i > 0) {
      EXPECT_GT(original, previous) << "filtered byte " << i;
    }
    previous = original;
  }
}

// The texts where a filter could go wrong: where markup ends, where the
// tree builder decides how the tokenizer reads on, and line ends.
constexpr std::string_view kTrickyTexts[] = {
    "<a title=\"x > y\" href=\"a.html\">t</a><a title='>' href=b.html>u</a>",
    "<a =href=\"x.html\" href=\"y.html\">x</a> <a x\"y=1 href=z.html>z</a>",
    "<img src=a.png/><img src=\"b.png\"/ alt=x><img src='c.png'id=d>",
    "<!-- <a href=\"c.html\"> > --><a href=\"d.html\">d</a>",
    "<!--><a href=\"e.html\">e</a><!---><a href=\"f.html\">f</a>",
    "<!-- a -- b --!><a href=g.html>g</a><!-- --!x --><a href=h.html>",
    "<svg><![CDATA[ <a href=\"h.html\"> ]]><a href=\"i.html\"/></svg>",
    "<p><![CDATA[ > <a href=\"j.html\"> ]]></p><a href=k.html>k</a>",
    "<![CDATA[ > <!-- ]]> <a href=x.html> --> <a href=y.html>y</a>",
    "<script>document.write(\"</scr\" + \"ipt>\"); var a = \"<a "
    "href='k.html'>\";</script><a href=\"l.html\">l</a>",
    "<script><!--<script></script><a href=m.html></script>--></script>"
    "<a href=n.html>n</a>",
    "<script><!--</script><a href=o.html>o</a>--></script>",
    "<script>if (a < b && c > \"d\") x = '<p id=\"no\">';</script><p id=yes>",
    "<SCRIPT>x = 1</SCRIPTX></Script ><a href=p.html>p</a>",
    "<title>A <b>bold</b> title</title><textarea><a href=\"o.html\">"
    "</textarea><a href=q.html>q</a>",
    "<p>1 < 2 and 3 <4 << <a href=r.html>r</a> a<b id=b>c</b> </ a href=s>",
    "<p>one\r\ntwo\r\n<a\r\nhref=q.html>q</a>\r\n<p id=\"x\r\ny\">\r\n",
    "<p>one\r two\r<a href=r.html>r</a>\r \n<a href=s.html>\r\r\n\n</a>",
    "<select><style><!--</style>--></select><a href=s.html>s</a>",
    "<svg><title><!--</title>--><a href=t.html>t</a></svg>",
    "<select><title><!--</title>--></select><a href=u.html>u</a>",
    "<head>words<body onload=\"go()\"><a href=v.html>v</a>",
    "<html><head><title>T</title></head> \n <body class=c><p>x",
    "<body><p><a href=w.html>Top</a></p><frameset><frame src=f.html>",
    "<p><a href=\"x.html\">one</p> <p>two <b>three</a> four</b>",
    "<table><tr><td>x</td></tr> y <a href=t.html>t</a></table>",
    "<plaintext><a href=y.html>y</a>",
    "<!DOCTYPE html PUBLIC \"a>b\"><a href=z.html>z</a><!doctype x>",
    "<?php echo \"<a href='x'>\"; ?><a href=after.html>a</a>",
    "<p>\xE9t\xE9\x00<a href=\"n.html\">\xC3\xA9</a>\xC3<b id=\xC3\xA9>"sv,
    "<noscript><a href=ns.html>ns</a></noscript><iframe><a href=if.html>"
    "</iframe><noembed><a href=ne.html></noembed><xmp><a href=x.html></xmp>",
    "<a href=\"unterminated>text</a><a href=after.html>after</a>",
    "text &amp; more &lt;a href=no.html&gt; &#60;a href=no&#62;",
    "<meta name=\"keywords\" content=\"a, b\"><meta charset=utf-8>"
    "<link rel=stylesheet href=s.css><style>p{}</style><script src=s.js>"
    "</script><body onload=x class=y>",
    // What a reader meets: ids at offsets the filter moves, text after the
    // end, tables, unclosed comments.
    "--><a name=</ !<link rel=stylesheet href=s.css><a href=x.html>",
    "words <p id=a>  more words</p><a href=x.html>  text </a>",
    "<table> stray  <b>x</b><tr><td>1</td></tr></table></body></html>  after",
    "<p>text</p><!-- never closed\n  <p>lost</p>",
    "'</>\t<words<a href=\"y.html#f\" id=i><foreignObject>\r\n<a href=x>",
    std::string_view("<p>x</p></body></ht x>  \0\0e", 28),
};

TEST(MarkupFilterTest, GivesTheFactsOfTheWholeText) {
  for (const std::string_view tricky : kTrickyTexts) {
    // Copied from the view with its length, because some of the texts hold zero bytes and a plain
    // C string would end at the first one.
    const std::string text(tricky);
    SCOPED_TRACE(text);
    const FilteredMarkup filtered = FilterMarkup(text);
    EXPECT_LE(filtered.text.size(), text.size());
    ExpectMapsBack(text, filtered);
    // The dump holds lines and offsets, so the scan of the filtered text must give places in the
    // original. Offsets into the shorter text would fail here.
    EXPECT_EQ(Dump(ScanHtml(text, ScanInput::kMarkupOnly)),
              Dump(ScanHtml(text, ScanInput::kWholeText)));
    // What a reader meets depends on text, which is just what the filter drops, so it is compared
    // between the two inputs on its own.
    EXPECT_EQ(
        ScanHtml(text, ScanInput::kMarkupOnly, ScanFor::kLinksAndReader).reader,
        ScanHtml(text, ScanInput::kWholeText, ScanFor::kLinksAndReader).reader);
    // Gathering what a reader meets on the way changes no other fact.
    EXPECT_EQ(
        Dump(ScanHtml(text, ScanInput::kMarkupOnly, ScanFor::kLinksAndReader)),
        Dump(ScanHtml(text, ScanInput::kMarkupOnly)));
  }
}

// Every tag told, one a line.
class TagLog final : public TagListener {
 public:
  // Writes each field of the tag to one log, in the order the tags are told, so that two runs can
  // be compared as single strings.
  void OnTag(const Tag& tag) override {
    log_ << tag.name << ' ' << tag.offset << ' ' << tag.attributes
         << (tag.end ? " end" : "") << (tag.self_closing ? " /" : "")
         << (tag.ended ? "" : " open") << '\n';
  }
  std::ostringstream log_;
};

TEST(MarkupFilterTest, TheFastPathKeepsAndTellsWhatTheFullStepDoes) {
  for (const std::string_view tricky : kTrickyTexts) {
    const std::string text(tricky);
    SCOPED_TRACE(text);
    TagLog fast_tags;
    TagLog stepped_tags;
    const FilteredMarkup fast = FilterMarkup(text, &fast_tags);
    // The fast path is the default, and kFullStep turns it off. Both runs get the same text and a
    // log of their own.
    const FilteredMarkup stepped =
        FilterMarkup(text, &stepped_tags, MarkupPath::kFullStep);
    EXPECT_EQ(fast.text, stepped.text);
    // The loop below indexes both lists by the size of the first, so the sizes must match before
    // it starts.
    ASSERT_EQ(fast.segments.size(), stepped.segments.size());
    for (std::size_t i = 0; i < fast.segments.size(); ++i) {
      // Equal text does not prove equal segments: of two equal bytes in the original, one path
      // could keep the first and the other the second. The facts would then be the same but their
      // offsets would not.
      EXPECT_EQ(fast.segments[i].original, stepped.segments[i].original);
      EXPECT_EQ(fast.segments[i].filtered, stepped.segments[i].filtered);
    }
    EXPECT_EQ(fast_tags.log_.str(), stepped_tags.log_.str());
    // Each text but the one of entities alone has tags to tell.
    if (text.find("<a") != std::string::npos) {
      // Two listeners that were never called would have equal logs too, so the log must also hold
      // something.
      EXPECT_NE(fast_tags.log_.str(), "");
    }
  }
}

// One byte of each stretch stays because the parser acts on whether there is text, not on what it
// says: words inside <head> end the head and open the body. In "a < b <3 c", "a" stays, "<" stays
// with the space after it, "b" starts a new stretch, "<3" stays and "c" starts the last one, which
// gives "a< b<3c".
TEST(MarkupFilterTest, DropsOnlyCharacterData) {
  struct Case {
    // Both fields are std::string, so the case with a zero byte is compared over its full length.
    // That byte and ">" are kept and start a new stretch: in "x > y" both "x" and "y" stay.
    std::string text;
    // Line ends stay so that lines can still be counted. The space after a lone "\r" stays too:
    // without it, "\r \n" would become "\r\n", one line end in place of two.
    std::string filtered;
  } cases[] = {
      // Each stretch of text keeps its first byte that is no space.
      {"<p class=\"a b\">Some words here.</p>", "<p class=\"a b\">S</p>"},
      {"  <br>  \t", "<br>"},
      // A "<" that starts no tag keeps the byte after it.
      {"a < b <3 c", "a< b<3c"},
      {"<p>one\r\n  two\rthree \r four</p>", "<p>o\r\nt\rt\r f</p>"},
      {"x > y\x00z"s, "x>y\x00z"s},
      {"<!-- keep > all -->text<!---->", "<!-- keep > all -->t<!---->"},
      {"<title>a <b> c</title> d", "<title>a <b> c</title>d"},
      {"<script>if (a</scripts>) x;</script> text",
       "<script>if (a</scripts>) x;</script>t"},
      {"<plaintext>a </plaintext> b", "<plaintext>a </plaintext> b"},
  };
  // The cases for comments, <title>, <script> and <plaintext> keep their contents whole, and the
  // text after the first three is cut down again. A "</scripts>" does not end the script, as its
  // name only starts like the right one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FilteredMarkup filtered = FilterMarkup(c.text);
    EXPECT_EQ(filtered.text, c.filtered);
    // The expected text alone cannot show which of several equal bytes was kept, so the mapping is
    // checked for these cases too.
    ExpectMapsBack(c.text, filtered);
  }
}

// Opened as binary so that "\r\n" is not turned into "\n" on platforms that do so, which would
// shift the offsets and hide that kind of line end.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MarkupFilterTest, GivesTheFactsOfTheFixtureAndExamplePages) {
  // The macro has to come from the build and name the fixture folder. The example site is found
  // from there, two folders up.
  const std::filesystem::path fixture = TARNWELL_CHECK_FIXTURE;
  int pages = 0;
  for (const auto& root : {fixture, fixture / "../../example"}) {
    // Goes through all folders below the root. If a root is missing, the iterator throws and the
    // test fails instead of passing over it.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".html") continue;
      SCOPED_TRACE(entry.path().string());
      const std::string text = ReadFile(entry.path());
      EXPECT_EQ(Dump(ScanHtml(text, ScanInput::kMarkupOnly)),
                Dump(ScanHtml(text, ScanInput::kWholeText)));
      ++pages;
    }
  }
  // Without any page the loop would compare nothing and the test would still pass.
  EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace check
