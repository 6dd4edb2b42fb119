// The checker on pages made to be hard on it and on odd items in output/:
// each is checked in work proportional to its size, and told as a finding
// rather than stopping the check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "check/html_scan.h"
#include "check/link_check.h"
#include "tests/support/build_program.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/temp_dir.h"

namespace check {
namespace {

// The fixture and the program test both write all of these, so the findings they expect come from
// the pages and from output/ alone.
constexpr const char* kTemplates[] = {"header.html", "article.html",
                                      "footer.html", "index-b4.html",
                                      "index-after.html"};

// Only the header opens an element. The other templates hold a comment, which is text to scan but
// adds no link or anchor.
std::string TemplateText(const char* name) {
  return std::string(name) == "header.html" ? "<html lang=\"en\">"
                                            : "<!-- t -->";
}

// The full length is reserved first, so 100000 copies are appended without the string growing
// again and again.
std::string Repeat(const std::string& part, std::size_t times) {
  std::string text;
  text.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

std::string Page(const std::string& body) {
  return "<html lang=\"en\"><head><title>T</title></head><body>\n" + body +
         "\n</body></html>\n";
}

// Puts the templates in place before each test. A test adds its pages to fs_ and then calls Check.
// No layout is set, so input/News/a.html is built at the top of output/, and a link in it to
// gone.html leads to output/gone.html.
struct HostileSiteTest : testing::Test {
  HostileSiteTest() {
    for (const char* name : kTemplates) {
      fs_.AddFile(std::string("./templates/") + name, TemplateText(name));
    }
  }

  std::vector<Finding> Check() { return CheckSite(fs_); }

  site::FakeFileSystem fs_;
};

// A page with N ids and N links to them: each fragment is looked up with
// about one comparison, however many anchors the page has.
TEST(FragmentLookUpTest, EachFragmentCostsAboutOneComparison) {
  // Two sizes show that the cost per link stays level. Comparing each of 200000 fragments with the
  // anchors one by one would take about 20 billion comparisons, while the limit below allows
  // 400002.
  for (const std::size_t count : {1000u, 200000u}) {
    SCOPED_TRACE(count);
    site::FakeFileSystem fs;
    LinkCheck links(fs);
    std::vector<std::string> anchors;
    std::vector<HtmlItem> items;
    for (std::size_t i = 0; i < count; ++i) {
      anchors.push_back("s" + std::to_string(i));
      // The links run against the order of the anchors: the first link names the last anchor. A
      // search that gains from both lists being in step would not pass.
      items.push_back({2, 0, "#s" + std::to_string(count - 1 - i)});
    }
    // The one fragment without an anchor has a line of its own, 3, so the finding can be told from
    // one about the other links.
    items.push_back({3, 0, "#nowhere"});
    // The page and its anchors are made known first, its links next, and CheckFragments runs last,
    // when both sides are in.
    links.AddBuiltPage("a.html", true);
    links.AddAnchors("a.html", anchors);
    std::vector<Finding> findings;
    links.CheckLinks(
        {"input/News/a.html", "a.html", "", "input/News/", TemplateUse::kNone},
        items, findings);
    links.CheckFragments(findings);

    // Exactly one finding means that all the other fragments were found. It is asserted because
    // the next line reads findings[0].
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 3u);
    EXPECT_LE(links.anchor_comparisons(), 2 * items.size());
  }
}

TEST_F(HostileSiteTest, APageTooHardToParseIsAFindingAndHidesNoOther) {
  fs_.AddFile("./input/News/deep.html",
              Page("<h2 id=top-news>News</h2>\n" + Repeat("<div>", 100000)));
  // The same attribute name is repeated on purpose: the limit of 256 is expected to hold even
  // where a parser would keep only the first of them.
  fs_.AddFile("./input/News/wide.html",
              Page("<p id=x" + Repeat(" a", 50000) + ">"));
  // Links into them cannot be told broken, nor do they break.
  fs_.AddFile("./input/News/links.html",
              Page("<a href=\"deep.html#top-news\">a</a>"
                   "<a href=\"wide.html#x\">b</a>"
                   "<a href=\"gone.html\">c</a>"));

  const std::vector<Finding> findings = Check();

  // The findings come in path order, deep, links, wide, and not in the order the files were added.
  const std::vector<Finding> expected = {
      {"input/News/deep.html", 3, "parse",
       "elements nest more than 512 deep: too deeply nested to check; its "
       "links and anchors are not checked"},
      {"input/News/links.html", 2, "link",
       "\"gone.html\" leads to output/gone.html, which is not there",
       "gone.html", false, "missing output/gone.html"},
      {"input/News/wide.html", 2, "parse",
       "an element with more than 256 attributes: too many to check; its "
       "links and anchors are not checked"},
  };
  EXPECT_EQ(findings, expected);
}

TEST_F(HostileSiteTest, AnEncodedSlashStaysInsideItsName) {
  // If "%2f" were read as "/", this link would climb out of a/ and end at x.html. That page
  // exists, so the link would wrongly pass. The second link shows that x.html can be reached by
  // its plain name.
  fs_.AddFile("./input/News/a.html",
              Page("<a href=\"a%2f..%2f..%2fx.html\">x</a>\n"
                   "<a href=\"x.html\">x</a>"));
  fs_.AddFile("./input/News/x.html", Page(""));

  const std::vector<Finding> findings = Check();

  // The message quotes the link as written, with "%2f", while the path it leads to is spelled with
  // "%2F".
  const std::vector<Finding> expected = {
      {"input/News/a.html", 2, "link",
       "\"a%2f..%2f..%2fx.html\" leads to output/a%2F..%2F..%2Fx.html, which "
       "is not there; its \"%2F\" is a \"/\" inside a name, which no file's "
       "name can hold",
       "a%2f..%2f..%2fx.html", false, "missing output/a%2F..%2F..%2Fx.html"},
  };
  EXPECT_EQ(findings, expected);
}

TEST_F(HostileSiteTest, ANamedPipeInOutputIsAFindingAndNeverRead) {
  // Both pipes are also link targets. The list below holds only the two file findings, so a link
  // to a pipe is not told as broken on top of them.
  fs_.AddFile(
      "./input/News/a.html",
      Page("<a href=\"pipe.html\">p</a><a href=\"sub/pipe.html\">q</a>"));
  fs_.AddFile("./output/index.html", "");
  fs_.AddSpecialFile("./output/pipe.html");
  fs_.AddSpecialFile("./output/sub/pipe.html");

  const std::vector<Finding> findings = Check();

  constexpr char kSpecial[] =
      "a named pipe, socket or device, not a file: a web server cannot "
      "serve it, and the check does not read it";
  const std::vector<Finding> expected = {
      {"output/pipe.html", 0, "file", kSpecial},
      {"output/sub/pipe.html", 0, "file", kSpecial},
  };
  EXPECT_EQ(findings, expected);
  // Opening a named pipe for reading waits until something writes to it, so one read on a real
  // disk could hang the check.
  for (const std::string& read : fs_.files_read_) {
    EXPECT_EQ(read.find("pipe"), std::string::npos) << read;
  }
}

// The program: a named pipe in output/ is a finding, not an error, and
// --quiet leaves out only the count of the findings.
TEST(HostileSiteProgramTest, QuietKeepsTheFindingsAndPipesAreFindings) {
  site::TempDir site;
  for (const char* name : kTemplates) {
    site.Write(std::string("templates/") + name, TemplateText(name));
  }
  site.Write("input/News/a.html", Page("<a href=\"gone.html\">g</a>"));
  // This file also creates output/sub/, which must be there before the second mkfifo, since mkfifo
  // makes no folders.
  site.Write("output/sub/b.html", "<p>b</p>");
  ASSERT_EQ(::mkfifo((site.path() + "output/pipe.html").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((site.path() + "output/sub/pipe.html").c_str(), 0644), 0);

  // The program runs on real files, as only a real pipe shows that it does not hang. Both runs see
  // the same unchanged site, so their outputs can be compared.
  const site::ProgramResult loud =
      site::RunBuildProgram(site.path(), {"--check"});
  const site::ProgramResult quiet =
      site::RunBuildProgram(site.path(), {"--check", "-q"});

  EXPECT_EQ(loud.status, 1) << loud.err;
  // The two pipes share a cause, so they are one grouped line.
  EXPECT_EQ(site::CountOf(loud.out, "\n"), 2) << loud.out;
  // The grouped line still names both pipes.
  EXPECT_EQ(site::CountOf(loud.out, "pipe.html"), 2) << loud.out;
  // The count goes to the error stream and the findings to standard output. It counts findings,
  // not lines: three findings on two lines.
  EXPECT_EQ(loud.err,
            "tarnwell-build: 3 findings: 2 file, 1 link (like findings "
            "grouped; --all lists each)\n");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, loud.out);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace check
