// The checker's view of the settings file: its problems, and a template's
// link to a feed the settings do not write.

#include "check/settings_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "site/error.h"
#include "tests/support/fake_file_system.h"

namespace check {
namespace {

// Each case builds the same site in a fake file system and varies just tarnwell.toml, then
// compares the formatted findings as one list. Order and count matter too: problems in the
// settings come first, the finding about the feed link last.
TEST(SettingsCheckTest, ReportsTheFilesProblemsAndFeedLinksItDoesNotWrite) {
  // The part of the message that the cases share; each appends the reason why no feed gets
  // written.
  const std::string feed_link =
      "templates/header.html:2: feed: links feed.xml, which the build does "
      "not write: ";
  struct Case {
    const char* name;
    const char* settings;  // nullptr: no settings file
    // The file is there but reading it fails, which is a finding of its own. A site without the
    // file gets no such finding, just the reason after the feed link.
    bool unreadable;
    std::vector<std::string> findings;
  } cases[] = {
      {"feed written", "[site]\nurl = \"https://example.org/\"\n", false, {}},
      {"no settings file",
       nullptr,
       false,
       {feed_link + "the site has no tarnwell.toml"}},
      {"no url",
       "# [site]\n",
       false,
       {feed_link + "tarnwell.toml sets no site.url"}},
      {"no entries",
       "[site]\nurl = \"https://example.org/\"\n[feed]\nentries = 0\n",
       false,
       {feed_link + "tarnwell.toml sets feed.entries = 0"}},
      {"problems",
       "[site]\nurl = \"example.org\"\n[feed]\nsize = 1\n",
       false,
       {"tarnwell.toml:2: settings: site.url: must be an absolute http:// or "
        "https:// address ending in \"/\", not \"example.org\"",
        "tarnwell.toml:4: settings: feed.size: unknown key: [feed] takes "
        "entries",
        feed_link + "the build stops at the errors in tarnwell.toml"}},
      {"unreadable",
       "[site]\nurl = \"https://example.org/\"\n",
       true,
       {"tarnwell.toml: settings: cannot be read: File access denied: "
        "./tarnwell.toml (Permission denied)",
        feed_link + "tarnwell.toml cannot be read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site::FakeFileSystem fs;
    fs.AddFile("./templates/header.html",
               "<html lang=\"en\"><head>\n<link rel=\"alternate\" "
               "type=\"application/atom+xml\" href=\"feed.xml\">\n</head>");
    for (const char* name :
         {"article.html", "footer.html", "index-b4.html", "index-after.html"}) {
      fs.AddFile(std::string("./templates/") + name, "");
    }
    fs.AddFile("./input/News/a.html", "<title>A</title><body>a</body>");
    if (c.settings) fs.AddFile("./tarnwell.toml", c.settings);
    if (c.unreadable) {
      // The settings behind the failure are the good ones of the first case, so both findings come
      // from the read error alone. Its message, path and reason all appear in the first.
      fs.FailReads("./tarnwell.toml",
                   site::Error("File access denied", 5, "./tarnwell.toml",
                               "Permission denied"));
    }
    std::vector<std::string> findings;
    for (const Finding& finding : CheckSite(fs)) {
      findings.push_back(FormatFinding(finding));
    }
    EXPECT_EQ(findings, c.findings);
  }
}

}  // namespace
}  // namespace check
