#include "publish/site_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace publish {
namespace {

// Each row a whole settings file: what it sets, or the problems it has, each
// at the line where it is mended and named by its key.
TEST(SiteSettingsTest, ReadsValidFilesAndNamesEachProblemByLineAndKey) {
  struct Case {
    const char* name;
    const char* text;
    SiteSettings settings;  // compared when no problem is expected
    std::vector<std::string> problems;
  } cases[] = {
      {"everything set",
       "[site]\n"
       "url = \"https://example.org/walks/\"  # where output/ goes\n"
       "title = \"Walks round the tarn\"\n"
       "author = \"Ann Example\"\n"
       "[feed]\nentries = 5\n[sitemap]\nenabled = false\n",
       {"https://example.org/walks/", "Walks round the tarn", "Ann Example", 5,
        false},
       {}},
      {"only the url: both files, 20 entries",
       "[site]\nurl = \"http://localhost:8180/\"\n",
       {"http://localhost:8180/", "", "", 20, true},
       {}},
      {"everything commented out: nothing written",
       "# [site]\n# url = \"https://example.org/\"\n",
       {"", "", "", 20, true},
       {}},
      {"no feed, no sitemap, no url",
       "[feed]\nentries = 0\n[sitemap]\nenabled = false\n",
       {"", "", "", 0, false},
       {}},
      {"dotted keys and inline tables",
       "site.url = \"https://example.org/\"\nfeed = { entries = 1 }\n",
       {"https://example.org/", "", "", 1, true},
       {}},
      {"syntax error",
       "[site]\nurl = https://example.org/\n",
       {},
       {"tarnwell.toml:2: "}},
      {"a key twice",
       "[site]\nurl = \"https://a.org/\"\nurl = \"https://b.org/\"\n",
       {},
       {"tarnwell.toml:3: "}},
      {"unknown key in a table",
       "[site]\nurl = \"https://example.org/\"\n\n[feed]\nentires = 5\n",
       {},
       {"tarnwell.toml:5: feed.entires: unknown key: [feed] takes entries"}},
      {"unknown table",
       "[site]\nurl = \"https://example.org/\"\n[rss]\nentries = 5\n",
       {},
       {"tarnwell.toml:3: rss: unknown key: the file holds the tables [site], "
        "[feed], [sitemap], [build], [check] and [publish]"}},
      {"the folders layout, and no address",
       "[build]\nlayout = \"folders\"\n",
       {"", "", "", 20, true, Layout::kFolders},
       {}},
      {"the flat layout named",
       "[build]\nlayout = \"flat\"\n",
       {"", "", "", 20, true, Layout::kFlat},
       {}},
      {"a layout of another name",
       "[build]\nlayout = \"nested\"\n",
       {},
       {"tarnwell.toml:2: build.layout: must be \"flat\" (every page at the "
        "top of output/) or \"folders\" (output/ mirrors input/)"}},
      {"an unknown key in [build]",
       "[build]\noutput = \"public\"\n",
       {},
       {"tarnwell.toml:2: build.output: unknown key: [build] takes layout"}},
      {"kinds the check skips, each with its line",
       "[check]\nskip = [\"label\",\n  \"alt\"]\n",
       {"", "", "", 20, true, Layout::kFlat, {{"label", 2}, {"alt", 3}}},
       {}},
      {"how links to other sites are checked",
       "[check]\nexternal = true\nper_host = 4\ninterval_ms = 0\n"
       "connections = 8\ntimeout = 5\ntotal_timeout = 60\nretries = 0\n"
       "retry_after_max = 10\ncache_age = 0\ninclude_private = true\n"
       "exclude = [\"https://example.org/*\"]\n",
       {"",
        "",
        "",
        20,
        true,
        Layout::kFlat,
        {},
        {},
        {true, 4, 0, 8, 5, 60, 0, 10, 0, {"https://example.org/*"}, true}},
       {}},
      {"external check keys out of range or of the wrong kind",
       "[check]\nexternal = \"yes\"\nper_host = 0\ntimeout = 2.5\n"
       "exclude = \"*\"\nexternals = true\n",
       {},
       {"tarnwell.toml:2: check.external: must be true or false",
        "tarnwell.toml:3: check.per_host: must be a whole number of requests "
        "from 1 to 64",
        "tarnwell.toml:4: check.timeout: must be a whole number of seconds "
        "from 1 to 3600",
        "tarnwell.toml:5: check.exclude: must be a list of URL patterns in "
        "quotes, \"*\" for any text ([\"https://example.org/private/*\"])",
        "tarnwell.toml:6: check.externals: unknown key: [check] takes skip, "
        "external, per_host, interval_ms, connections, timeout, "
        "total_timeout, retries, retry_after_max, cache_age, exclude and "
        "include_private"}},
      {"kinds to skip not written as a list of strings",
       "[check]\nskip = \"label\"\n",
       {},
       {"tarnwell.toml:2: check.skip: must be a list of kinds of finding in "
        "quotes ([\"label\", \"alt\"])"}},
      {"the default target and a named one",
       "[publish]\nto = \"sftp://ann@example.org/var/www/\"\n"
       "[publish.backup]\nto = \"file:///srv/copy/\"\nmax_deletes = 0\n"
       "timeout = 5\n",
       {"",
        "",
        "",
        20,
        true,
        Layout::kFlat,
        {},
        {{"backup", "file:///srv/copy/", 0, false, 5, "", 3},
         {"", "sftp://ann@example.org/var/www/", 256, false, 30, "", 1}}},
       {}},
      {"targets that cannot be published to",
       "[publish]\nto = \"sftp://ann:secret@example.org/www/\"\n"
       "[publish.cheap]\nto = \"ftp://example.org/www/\"\n"
       "[publish.web]\nto = \"https://example.org/\"\nport = 21\n"
       "[publish.none]\nmax_deletes = -1\n",
       {},
       {"tarnwell.toml:2: publish.to: holds a password, which tarnwell.toml "
        "must not (it is often shared): SFTP takes your SSH keys, FTP your "
        "~/.netrc",
        "tarnwell.toml:3: publish.cheap.to: ftp:// sends the password in the "
        "clear: use ftps:// or sftp://, or set insecure = true to send it so",
        "tarnwell.toml:6: publish.web.to: must start with sftp://, ftps://, "
        "ftp:// or file://, not \"https://example.org/\"",
        "tarnwell.toml:7: publish.web.port: unknown key: a target takes to, "
        "max_deletes, timeout, insecure and ca_file",
        "tarnwell.toml:8: publish.none.to: missing: where to publish, such as "
        "\"sftp://ann@example.org/var/www/html/\"",
        "tarnwell.toml:9: publish.none.max_deletes: must be a whole number "
        "from 0 up"}},
      {"a table given as a value",
       "site = \"https://example.org/\"\n",
       {},
       {"tarnwell.toml:1: site: must be a table ([site])"}},
      {"url without a trailing slash",
       "[site]\nurl = \"https://example.org/walks\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"https://example.org/walks\""}},
      {"url that is relative",
       "[site]\nurl = \"/walks/\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"/walks/\""}},
      {"url with characters outside ASCII",
       "[site]\nurl = \"https://example.org/caf\u00e9/\uFFFE/\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be written in ASCII, each other "
        "character %-encoded as a browser's address bar copies it "
        "(\"https://example.org/caf%C3%A9/\" for \"caf\u00e9/\")"}},
      {"url of another scheme",
       "[site]\nurl = \"ftp://example.org/\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"ftp://example.org/\""}},
      {"url without a host",
       "[site]\nurl = \"https:///\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"https:///\""}},
      {"url with a space",
       "[site]\nurl = \"https://example.org/my walks/\"\n",
       {},
       {"tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"https://example.org/my walks/\""}},
      {"url that is a number",
       "[site]\nurl = 42\n",
       {},
       {"tarnwell.toml:2: site.url: must be a string in quotes"}},
      {"feed asked for without a url",
       "[site]\ntitle = \"Walks\"\n[feed]\nentries = 10\n",
       {},
       {"tarnwell.toml:1: site.url: missing: feed.entries needs the address "
        "the site is published at"}},
      {"sitemap asked for without a url, no [site]",
       "\n[sitemap]\nenabled = true\n",
       {},
       {"tarnwell.toml:1: site.url: missing: sitemap.enabled = true needs the "
        "address the site is published at"}},
      {"negative entries",
       "[site]\nurl = \"https://example.org/\"\n[feed]\nentries = -1\n",
       {},
       {"tarnwell.toml:4: feed.entries: must be a whole number from 0 up (0 "
        "writes no feed)"}},
      {"entries as text",
       "[site]\nurl = \"https://example.org/\"\n[feed]\nentries = \"20\"\n",
       {},
       {"tarnwell.toml:4: feed.entries: must be a whole number from 0 up (0 "
        "writes no feed)"}},
      {"enabled as text",
       "[site]\nurl = \"https://example.org/\"\n[sitemap]\nenabled = \"yes\"\n",
       {},
       {"tarnwell.toml:4: sitemap.enabled: must be true or false"}},
      {"several problems, in line order",
       "[feed]\nentries = 1.5\n[site]\nurl = \"example.org\"\nowner = \"me\"\n",
       {},
       {"tarnwell.toml:2: feed.entries: must be a whole number from 0 up (0 "
        "writes no feed)",
        "tarnwell.toml:4: site.url: must be an absolute http:// or https:// "
        "address ending in \"/\", not \"example.org\"",
        "tarnwell.toml:5: site.owner: unknown key: [site] takes url, title "
        "and author"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedSettings parsed = ParseSiteSettings(c.text);
    std::vector<std::string> problems;
    for (const SettingsProblem& problem : parsed.problems) {
      problems.push_back(ProblemText(problem, "tarnwell.toml"));
    }
    if (c.problems.empty()) {
      EXPECT_EQ(problems, std::vector<std::string>{});
      EXPECT_EQ(parsed.settings.url, c.settings.url);
      EXPECT_EQ(parsed.settings.title, c.settings.title);
      EXPECT_EQ(parsed.settings.author, c.settings.author);
      EXPECT_EQ(parsed.settings.entries, c.settings.entries);
      EXPECT_EQ(parsed.settings.sitemap, c.settings.sitemap);
      EXPECT_EQ(parsed.settings.layout, c.settings.layout);
      EXPECT_EQ(parsed.settings.check_skip, c.settings.check_skip);
      EXPECT_EQ(parsed.settings.publish_targets, c.settings.publish_targets);
      continue;
    }
    ASSERT_EQ(problems.size(), c.problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      // A syntax error's wording is the parser's; its place is ours.
      EXPECT_TRUE(problems[i].starts_with(c.problems[i]))
          << problems[i] << "\ndoes not start with\n"
          << c.problems[i];
      if (problems[i].size() > std::string(c.problems[i]).size()) {
        EXPECT_TRUE(std::string(c.problems[i]).ends_with(": "))
            << problems[i] << "\nis not\n"
            << c.problems[i];
      }
    }
  }
}

}  // namespace
}  // namespace publish
