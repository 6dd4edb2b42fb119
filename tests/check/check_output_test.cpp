// What tarnwell-build --check prints: like findings grouped, each finding
// with --all, JSON lines with --json, and the tally by kind; and what a
// broken link is told about the file it may have meant.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "check/check_site.h"
#include "check/finding.h"
#include "site/build_site.h"
#include "site/site_layout.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"

namespace check {
namespace {

// A site on the fake disk with templates that give only the language.
struct CheckOutputTest : testing::Test {
  // The check needs all five templates to be there. Four are empty, so a finding in these tests
  // comes from the pages and not from the templates; the header gives the language.
  CheckOutputTest() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      fs_.AddFile(
          std::string("./templates/") + name,
          std::string(name) == "header.html" ? "<html lang=\"en\">" : "");
    }
  }

  // Runs the command; returns standard output, and standard error in `err`.
  std::string Run(FindingLayout layout, std::string& err) {
    // open_memstream allocates the buffers itself and sets these pointers and sizes when the
    // stream is flushed or closed.
    char* out_text = nullptr;
    std::size_t out_size = 0;
    char* err_text = nullptr;
    std::size_t err_size = 0;
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err_file = open_memstream(&err_text, &err_size);
    // The exit status goes to a member, since the return value is already taken by the text.
    status_ = RunCheckCommand(fs_, out, err_file, false, nullptr, layout);
    // Both streams are closed before the buffers are read: until then the pointers and sizes may
    // be out of date.
    std::fclose(out);
    std::fclose(err_file);
    // The size is passed along, so the text is copied whole even if it held a null byte.
    std::string text(out_text, out_size);
    err.assign(err_text, err_size);
    // The buffers belong to the caller once the streams are closed, so they are freed here, after
    // the copies are made.
    std::free(out_text);
    std::free(err_text);
    return text;
  }

  // The clock moves on after the build, so a file that a test saves next is dated later than
  // everything the build has seen. The host's events are not looked at here.
  void Build() {
    site::RecordingHost host;
    site::BuildSite(host, fs_, [] { return site::CalendarDate{2024, 3, 5}; });
    fs_.Tick(10);
  }

  // Goes to CheckSite directly, past the command and its grouping, so a test sees one line for
  // each finding in the order the checker gives them.
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (const Finding& finding : CheckSite(fs_)) {
      lines.push_back(FormatFinding(finding));
    }
    return lines;
  }

  site::FakeFileSystem fs_;
  // No run gives -1, so a test that reads it before calling Run cannot mistake it for a real exit
  // status.
  int status_ = -1;
};

// Both pages would be output/x.html. With equal dates the first listed, A, is built and B is
// reported; once B is saved later the roles turn round.
TEST_F(CheckOutputTest, NamesThePageOfANameBuiltNow) {
  fs_.AddFile("./input/A/x.html", "<title>A</title><body></body>");
  fs_.AddFile("./input/B/x.html", "<title>B</title><body></body>");
  Build();
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "input/B/x.html: name: same page name as "
                         "input/A/x.html: a full build writes output/x.html "
                         "from that page, listed first, and never builds this "
                         "one"}));

  // Saved again, the second page is the one the next builds keep.
  fs_.AddFile("./input/B/x.html", "<title>B</title><body></body>");
  // Puts the coming build later than the save. The findings are taken before that build and again
  // after it, and both must name B as the page kept: the check foretells what the build then does.
  fs_.Tick(10);
  const std::vector<std::string> saved_again = Shown();
  Build();
  for (const std::vector<std::string>& findings : {saved_again, Shown()}) {
    EXPECT_EQ(findings, (std::vector<std::string>{
                            "input/A/x.html: name: same page name as "
                            "input/B/x.html: output/x.html is built from that "
                            "page, saved last; this one is built again only "
                            "once it is saved again"}));
  }
}

TEST_F(CheckOutputTest, TellsOfAPageMovedToAnotherCategoryBeforeTheBuild) {
  fs_.AddFile("./input/News/a.html", "<title>A</title><body></body>");
  Build();
  // The moved page keeps its old date, as a file moved on a real disk does. The date alone then
  // gives no reason to rebuild, and only the changed category is left to be found.
  const site::FileTime time = fs_.GetFileFacts("./input/News/a.html").time;
  fs_.AddFile("./input/Notes/a.html", "<title>A</title><body></body>");
  fs_.SetTime("./input/Notes/a.html", time);
  fs_.Delete("./input/News");

  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "input/Notes/a.html: moved: the index lists this page "
                         "under \"News\", a category that no longer holds it: "
                         "the next build rebuilds it under \"Notes\""}));
  // The build does what the finding said, so nothing remains to be told.
  Build();
  EXPECT_EQ(Shown(), std::vector<std::string>());
}

// Links to one missing file are one line however each is written: with
// another fragment, or from another folder.
TEST_F(CheckOutputTest, LinksToOneMissingFileAreGroupedByTheFile) {
  fs_.AddFile("./input/News/a.html",
              "<title>T</title><body><a href=\"lib/A.htm#x\">x</a></body>");
  fs_.AddFile("./input/News/b.html",
              "<title>T</title><body><a href=\"lib/A.htm#y\">y</a>"
              "<a href=\"./lib/A.htm\">z</a></body>");
  std::string err;
  EXPECT_EQ(Run(FindingLayout::kGrouped, err),
            "input/News/a.html:1: link: \"lib/A.htm#x\" leads to "
            "output/lib/A.htm, which is not there (3 places in 2 pages; also "
            "input/News/b.html:1, input/News/b.html:1)\n");
}

TEST_F(CheckOutputTest, LikeFindingsAreGroupedEachListedWithAllOrAsJson) {
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"}) {
    fs_.AddFile(std::string("./input/News/") + name,
                "<title>T</title><body>\n<a href=\"gone.html\">x</a></body>");
  }
  // A second place in one page, and a fragment, whose target is the URL.
  fs_.AddFile("./input/News/f.html",
              "<title>T</title><body><a href=\"gone.html\">x</a>\n"
              "<a href=\"gone.html\">y</a> <a href=\"#nowhere\">z</a></body>");
  // This page lacks both a title and a body, which gives two findings of different kinds. With 7
  // links and 1 anchor that makes 10.
  fs_.AddFile("./input/Notes/bare.html",
              "<html lang=\"en\"><p>\"Quoted\"\ttext</p>");

  std::string err;
  EXPECT_EQ(Run(FindingLayout::kGrouped, err),
            "input/News/a.html:2: link: \"gone.html\" leads to "
            "output/gone.html, which is not there (7 places in 6 pages; also "
            "input/News/b.html:2, input/News/c.html:2, input/News/d.html:2 and "
            "3 more)\n"
            "input/News/f.html:2: anchor: \"#nowhere\": output/f.html has no "
            "id or <a name> \"nowhere\"\n"
            "input/Notes/bare.html: title: there is no <title>: the index "
            "lists the page as \"(This document has no TITLE section!)\"\n"
            "input/Notes/bare.html: body: no <body>...</body> the build can "
            "read: the page is copied as it is, without the templates\n");
  // Kinds are ordered by count, the largest first, and then by name: anchor, body and title have
  // one each. Grouping does not lower the counts, which are of findings and not of printed lines.
  EXPECT_EQ(err,
            "tarnwell-build: 10 findings: 7 link, 1 anchor, 1 body, 1 title "
            "(like findings grouped; --all lists each)\n");
  EXPECT_EQ(status_, kFindings);

  const std::string each = Run(FindingLayout::kEach, err);
  // The two places in f.html, one group member each before, must now be lines of their own, told
  // apart by their line numbers.
  EXPECT_NE(each.find("input/News/f.html:1: link: \"gone.html\""),
            std::string::npos)
      << each;
  EXPECT_NE(each.find("\ninput/News/f.html:2: link: \"gone.html\""),
            std::string::npos)
      << each;
  // One line break for each finding, so 10 breaks mean that none was merged or split.
  EXPECT_EQ(std::count(each.begin(), each.end(), '\n'), 10) << each;
  // The hint about --all is gone, since this layout already lists each finding.
  EXPECT_EQ(err,
            "tarnwell-build: 10 findings: 7 link, 1 anchor, 1 body, 1 title\n");

  const std::string json = Run(FindingLayout::kJson, err);
  // Each JSON object takes exactly one line, so a reader can parse the output line by line.
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 10) << json;
  // The keys stand in alphabetical order. A finding about the page as a whole has null for line
  // and for target, not 0 or an empty string. Each sample ends in a line break, so it also shows
  // where its object closes.
  for (const char* line : {
           "{\"file\":\"input/News/a.html\",\"kind\":\"link\",\"line\":2,"
           "\"message\":\"\\\"gone.html\\\" leads to output/gone.html, which "
           "is not there\",\"target\":\"gone.html\"}\n",
           "{\"file\":\"input/News/f.html\",\"kind\":\"anchor\",\"line\":2,"
           "\"message\":\"\\\"#nowhere\\\": output/f.html has no id or <a "
           "name> \\\"nowhere\\\"\",\"target\":\"#nowhere\"}\n",
           "{\"file\":\"input/Notes/bare.html\",\"kind\":\"title\","
           "\"line\":null,\"message\":\"there is no <title>: the index lists "
           "the page as \\\"(This document has no TITLE section!)\\\"\","
           "\"target\":null}\n",
       }) {
    EXPECT_NE(json.find(line), std::string::npos) << line << json;
  }
  EXPECT_EQ(err,
            "tarnwell-build: 10 findings: 7 link, 1 anchor, 1 body, 1 title\n");
}

TEST_F(CheckOutputTest, JsonEscapesWhatAFileNameHolds) {
  // In this C++ text "\t" is a real tab, followed by "here". In the JSON the tab must come out as
  // a backslash and a t, each quote with a backslash before it, and the backslash doubled. The
  // name also holds spaces, which the checker reports as a name finding.
  fs_.AddFile("./input/News/tab\there \"q\" back\\slash.html",
              "<title>T</title><body></body>");
  std::string err;
  const std::string json = Run(FindingLayout::kJson, err);
  EXPECT_NE(json.find("{\"file\":\"input/News/tab\\there \\\"q\\\" "
                      "back\\\\slash.html\",\"kind\":\"name\",\"line\":null,"),
            std::string::npos)
      << json;
}

TEST_F(CheckOutputTest, BrokenLinkNamesAFileOfItsNameIfTheSiteHasOne) {
  // The output is flat, so this page becomes output/guide.html, and that is the file to suggest
  // although it has not been built yet. The two logo.png files lie one and two folders deep, so
  // the first is nearer the root. The two a.png files differ in their folders, and the two b.png
  // files are equally deep with nothing in the link to choose between them.
  fs_.AddFile("./input/Docs/guide.html", "<title>G</title><body></body>");
  fs_.AddFile("./output/images/logo.png", "png");
  fs_.AddFile("./output/deep/er/logo.png", "png");
  fs_.AddFile("./output/docs/en/macro/a.png", "png");
  fs_.AddFile("./output/docs/ja/book/a.png", "png");
  fs_.AddFile("./output/en/b.png", "png");
  fs_.AddFile("./output/ja/b.png", "png");
  // The message is matched at its end, so an empty one is a strict case too: nothing may follow
  // "which is not there", and a wrong suggestion would fail the row. For "../ja/book/a.png" the
  // folders ja/book occur in only one of the two paths, which decides it.
  struct Case {
    const char* name;
    const char* href;
    const char* message;  // after "leads to ..., which is not there"
  } cases[] = {
      {"a built page, in a folder", "docs/guide.html",
       "; did you mean output/guide.html?"},
      {"a built page, above the root", "../docs/guide.html",
       "; \"..\" climbs above output/, the site's root; did you mean "
       "output/guide.html?"},
      {"a file in output/, the one nearest the root", "img/logo.png",
       "; did you mean output/images/logo.png?"},
      {"no file of the name", "img/missing.png", ""},
      // Of two of the name, the one the link's folders point at; of two as
      // likely, none.
      {"the one in the link's folder", "../ja/book/a.png",
       "; \"..\" climbs above output/, the site's root; did you mean "
       "output/docs/ja/book/a.png?"},
      {"two as likely", "x/b.png", ""},
      {"not the index page for a link into a folder", "../macro/index.html",
       "; \"..\" climbs above output/, the site's root"},
      {"a name alike but for letter case", "GUIDE.html",
       "; output/guide.html differs in letter case, which web servers tell "
       "apart"},
  };
  // Written 20 times: the first broken links are looked up one way, the
  // later ones in an index, with the same answer.
  constexpr std::size_t kTimes = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    for (std::size_t i = 0; i < kTimes; ++i) {
      body += std::string("<a href=\"") + c.href + "\">x</a>\n";
    }
    // Replaces the page of the row before, so the disk shared by the rows holds only this row's
    // links.
    fs_.AddFile("./input/News/a.html",
                "<title>A</title><body>" + body + "</body>");
    const std::vector<Finding> findings = CheckSite(fs_);
    // One finding for each link and none besides, so the other files on the disk must be free of
    // findings.
    ASSERT_EQ(findings.size(), kTimes);
    // Each of the 20 messages is checked, not just the first, because the way of looking up
    // changes somewhere among them.
    for (const Finding& finding : findings) {
      EXPECT_TRUE(finding.message.ends_with(
          std::string(", which is not there") + c.message))
          << finding.message;
    }
  }
}

}  // namespace
}  // namespace check
