#include "site/sitemap_and_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "publish/xml_text.h"
#include "site/build_site.h"
#include "site/error.h"
#include "site/site_layout.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"

namespace site {
namespace {

constexpr char kSettings[] =
    "[site]\n"
    "url = \"https://example.org/walks/\"\n"
    "title = \"Walks & talks\"\n"
    "author = \"Ann\"\n"
    "[feed]\n"
    "entries = 3\n";

struct SitemapAndFeedTest : testing::Test {
  SitemapAndFeedTest() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      fs_.AddFile(std::string("./templates/") + name, name);
    }
  }

  void AddPage(const std::string& category, const std::string& name,
               const std::string& head) {
    fs_.AddFile("./input/" + category + "/" + name,
                "<head>" + head + "</head><body>" + name + "</body>");
  }

  std::vector<std::string> Build() {
    RecordingHost host;
    BuildSite(host, fs_, [] { return CalendarDate{2024, 3, 5}; });
    return host.log_;
  }

  FakeFileSystem fs_;  // its clock starts at 2024-03-05 10:00:00 UTC
};

// Four pages, one source newer each minute; the feed takes three of them.
// The titles hold markup, quotes, Latin-1 bytes (no charset declared) and
// Shift_JIS bytes (declared); one name holds a space, one category "&".
TEST_F(SitemapAndFeedTest, ListEveryPageAndTheNewestSourcesInUtf8) {
  fs_.AddFile("./tarnwell.toml", kSettings);
  AddPage("Old", "old.html", "<title>Old</title>");  // 10:00
  fs_.Tick(60);
  AddPage("News", "a.html",
          "<title>Tom & Jerry <b>\"quoted\"</b> 'x'</title>");  // 10:01
  fs_.Tick(60);
  AddPage("R&D", "b c.html", "<title>Caf\xE9 cr\xE8me</title>");  // 10:02
  fs_.Tick(60);
  AddPage("News", "jp.html",
          "<meta http-equiv=\"Content-Type\" "
          "content=\"text/html; charset=Shift_JIS\">"
          "<title>\x93\xfa\x96\x7b</title>");  // 10:03, "Nihon"
  fs_.Tick(60);
  EXPECT_EQ(Build(), (std::vector<std::string>{
                         "Adding/updating ./input/News/a.html",
                         "Adding/updating ./input/News/jp.html",
                         "Adding/updating ./input/Old/old.html",
                         "Adding/updating ./input/R&D/b c.html",
                         "Writing ./output/sitemap.xml",
                         "Writing ./output/feed.xml",
                         "Finished work @ 10:00:00",
                     }));
  // The index keeps the page's own bytes.
  EXPECT_NE(fs_.Contents("./output/index.html").find("Caf\xE9 cr\xE8me"),
            std::string::npos);

  // Only a.html changes; every other page keeps its output page's time,
  // which the build knew without looking it up again. The new time of the
  // page written is looked up once it is written.
  fs_.Tick(60);
  AddPage("News", "a.html",
          "<title>Tom & Jerry <b>\"quoted\"</b> 'x'</title>");  // 10:05
  fs_.files_looked_up_.clear();
  Build();
  std::map<std::string, int> look_ups;
  for (const std::string& path : fs_.files_looked_up_) ++look_ups[path];
  for (const auto& [path, count] : look_ups) {
    EXPECT_EQ(count, path == "./output/a.html" ? 2 : 1) << path;
  }

  EXPECT_EQ(fs_.Contents("./output/sitemap.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- written by Tarnwell -->\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "<url><loc>https://example.org/walks/index.html</loc>"
            "<lastmod>2024-03-05T10:05:00Z</lastmod></url>\n"
            "<url><loc>https://example.org/walks/a.html</loc>"
            "<lastmod>2024-03-05T10:05:00Z</lastmod></url>\n"
            "<url><loc>https://example.org/walks/jp.html</loc>"
            "<lastmod>2024-03-05T10:04:00Z</lastmod></url>\n"
            "<url><loc>https://example.org/walks/old.html</loc>"
            "<lastmod>2024-03-05T10:04:00Z</lastmod></url>\n"
            "<url><loc>https://example.org/walks/b%20c.html</loc>"
            "<lastmod>2024-03-05T10:04:00Z</lastmod></url>\n"
            "</urlset>\n");
  EXPECT_EQ(fs_.Contents("./output/feed.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
            "<generator>Tarnwell</generator>\n"
            "<title>Walks &amp; talks</title>\n"
            "<id>https://example.org/walks/</id>\n"
            "<link rel=\"self\" type=\"application/atom+xml\" "
            "href=\"https://example.org/walks/feed.xml\"/>\n"
            "<link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/walks/\"/>\n"
            "<updated>2024-03-05T10:05:00Z</updated>\n"
            "<author>\n<name>Ann</name>\n</author>\n"
            "<entry>\n"
            "<title type=\"html\">Tom &amp; Jerry &lt;b&gt;&quot;quoted&quot;"
            "&lt;/b&gt; &apos;x&apos;</title>\n"
            "<link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/walks/a.html\"/>\n"
            "<id>https://example.org/walks/a.html</id>\n"
            "<updated>2024-03-05T10:05:00Z</updated>\n"
            "<category term=\"News\"/>\n"
            "</entry>\n"
            "<entry>\n"
            "<title type=\"html\">\xE6\x97\xA5\xE6\x9C\xAC</title>\n"
            "<link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/walks/jp.html\"/>\n"
            "<id>https://example.org/walks/jp.html</id>\n"
            "<updated>2024-03-05T10:03:00Z</updated>\n"
            "<category term=\"News\"/>\n"
            "</entry>\n"
            "<entry>\n"
            "<title type=\"html\">Caf\xC3\xA9 cr\xC3\xA8me</title>\n"
            "<link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/walks/b%20c.html\"/>\n"
            "<id>https://example.org/walks/b%20c.html</id>\n"
            "<updated>2024-03-05T10:02:00Z</updated>\n"
            "<category term=\"R&amp;D\"/>\n"
            "</entry>\n"
            "</feed>\n");
}

// What the settings turn on, and what a site without them keeps.
TEST_F(SitemapAndFeedTest, WritesOnlyTheFilesTheSettingsAskFor) {
  struct Case {
    const char* name;
    const char* settings;  // nullptr: no settings file
    bool sitemap;
    bool feed;
  } cases[] = {
      {"no settings file", nullptr, false, false},
      {"everything commented out", "# [site]\n# url = \"https://a.org/\"\n",
       false, false},
      {"url alone", "[site]\nurl = \"https://a.org/\"\n", true, true},
      {"no feed", "[site]\nurl = \"https://a.org/\"\n[feed]\nentries = 0\n",
       true, false},
      {"no sitemap",
       "[site]\nurl = \"https://a.org/\"\n[sitemap]\nenabled = false\n", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.Delete("./output");
    fs_.Delete("./data.txt");
    fs_.Delete("./tarnwell.toml");
    if (c.settings) fs_.AddFile("./tarnwell.toml", c.settings);
    AddPage("News", "a.html", "<title>A</title>");
    fs_.Tick(1);

    std::vector<std::string> expected = {"Adding/updating ./input/News/a.html"};
    if (c.sitemap) expected.push_back("Writing ./output/sitemap.xml");
    if (c.feed) expected.push_back("Writing ./output/feed.xml");
    expected.push_back("Finished work @ 10:00:00");
    EXPECT_EQ(Build(), expected);
    EXPECT_EQ(fs_.Exists("./output/sitemap.xml"), c.sitemap);
    EXPECT_EQ(fs_.Exists("./output/feed.xml"), c.feed);
    // A build that changes neither logs neither.
    fs_.Tick(1);
    EXPECT_EQ(Build(), (std::vector<std::string>{
                           "No change for ./input/News/a.html",
                           "Finished work @ 10:00:00"}));
  }
}

// A file the settings stop asking for goes once a build wrote it; one
// written by hand stays.
TEST_F(SitemapAndFeedTest, RemovesWhatItWroteOnceTheSettingsStopAskingForIt) {
  struct Case {
    const char* name;
    const char* settings;  // after a build with both; nullptr: no file
    std::vector<std::string> removed;
  } cases[] = {
      {"no feed",
       "[site]\nurl = \"https://a.org/\"\n[feed]\nentries = 0\n",
       {"feed.xml"}},
      {"no sitemap",
       "[site]\nurl = \"https://a.org/\"\n[sitemap]\nenabled = false\n",
       {"sitemap.xml"}},
      {"no settings file", nullptr, {"sitemap.xml", "feed.xml"}},
      {"no url", "# [site]\n", {"sitemap.xml", "feed.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.Delete("./output");
    fs_.Delete("./data.txt");
    fs_.AddFile("./tarnwell.toml", "[site]\nurl = \"https://a.org/\"\n");
    AddPage("News", "a.html", "<title>A</title>");
    Build();
    ASSERT_TRUE(fs_.Exists("./output/sitemap.xml"));
    ASSERT_TRUE(fs_.Exists("./output/feed.xml"));
    fs_.Delete("./tarnwell.toml");
    if (c.settings) fs_.AddFile("./tarnwell.toml", c.settings);
    fs_.Tick(1);

    std::vector<std::string> expected = {"No change for ./input/News/a.html"};
    for (const std::string& name : c.removed) {
      expected.push_back("Removing ./output/" + name);
    }
    expected.push_back("Finished work @ 10:00:00");
    EXPECT_EQ(Build(), expected);
    for (const char* name : {"sitemap.xml", "feed.xml"}) {
      const bool gone = std::find(c.removed.begin(), c.removed.end(), name) !=
                        c.removed.end();
      EXPECT_EQ(fs_.Exists(std::string("./output/") + name), !gone) << name;
    }
  }
  // Written by hand, or published from static/: never the build's to remove.
  fs_.Delete("./tarnwell.toml");
  fs_.AddFile("./output/feed.xml", "<feed>my own</feed>");
  fs_.AddFile("./output/sitemap.xml", "<urlset>my own</urlset>");
  fs_.Tick(1);
  EXPECT_EQ(Build(),
            (std::vector<std::string>{"No change for ./input/News/a.html",
                                      "Finished work @ 10:00:00"}));
  EXPECT_TRUE(fs_.Exists("./output/feed.xml"));
  EXPECT_TRUE(fs_.Exists("./output/sitemap.xml"));
}

// The index page is written at every build; the sitemap dates it by what it
// shows: its newest listed page, its templates, or the build that dropped a
// page from it. A build that changes nothing leaves both files untouched.
TEST_F(SitemapAndFeedTest, DatesTheIndexByWhatItShows) {
  fs_.AddFile("./tarnwell.toml", kSettings);
  AddPage("News", "a.html", "<title>A</title>");  // 10:00
  AddPage("News", "b.html", "<title>B</title>");
  fs_.Tick(60);
  Build();  // both pages written at 10:01
  const auto index_lastmod = [this] {
    const std::string sitemap = fs_.Contents("./output/sitemap.xml");
    const std::size_t at = sitemap.find("<lastmod>") + 9;
    return sitemap.substr(at, sitemap.find('<', at) - at);
  };
  EXPECT_EQ(index_lastmod(), "2024-03-05T10:01:00Z");

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* lastmod;
    int sitemap_writes;
    int feed_writes;
  } cases[] = {
      {"nothing changed", [] {}, "2024-03-05T10:01:00Z", 0, 0},
      {"a page rebuilt", [&] { AddPage("News", "a.html", "<title>A</title>"); },
       "2024-03-05T10:05:00Z", 1, 1},
      {"an index template changed",
       [&] { fs_.AddFile("./templates/index-b4.html", "before"); },
       "2024-03-05T10:06:00Z", 1, 0},
      {"a page no longer listed",
       [&] {
         fs_.Delete("./input/News/b.html");
         fs_.Delete("./output/b.html");
       },
       "2024-03-05T10:09:00Z", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.Tick(60);
    c.change();
    fs_.Tick(60);
    fs_.files_written_.clear();
    Build();
    EXPECT_EQ(index_lastmod(), c.lastmod);
    const auto writes = [this](const char* path) {
      return std::count(fs_.files_written_.begin(), fs_.files_written_.end(),
                        path);
    };
    EXPECT_EQ(writes("./output/sitemap.xml"), c.sitemap_writes);
    EXPECT_EQ(writes("./output/feed.xml"), c.feed_writes);
  }
}

// A fault in the settings file stops the build before it writes anything,
// with the file, the line and the key in the message.
TEST_F(SitemapAndFeedTest, BadSettingsStopTheBuildBeforeAnyWrite) {
  struct Case {
    const char* name;
    const char* settings;
    std::string message;
  } cases[] = {
      {"bad url", "[site]\nurl = \"example.org\"\n",
       "tarnwell.toml:2: site.url: must be an absolute http:// or https:// "
       "address ending in \"/\", not \"example.org\""},
      {"unknown key", "[site]\nurl = \"https://a.org/\"\n\n[feed]\nsize = 3\n",
       "tarnwell.toml:5: feed.size: unknown key: [feed] takes entries"},
  };
  AddPage("News", "a.html", "<title>A</title>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.AddFile("./tarnwell.toml", c.settings);
    fs_.files_written_.clear();
    try {
      Build();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(fs_.files_written_, std::vector<std::string>{});
    EXPECT_FALSE(fs_.IsFolder("./output/"));
  }

  fs_.AddFile("./tarnwell.toml", kSettings);
  fs_.FailReads(
      "./tarnwell.toml",
      Error("File access denied", 5, "./tarnwell.toml", "Permission denied"));
  try {
    Build();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorLine(error),
              "File access denied: ./tarnwell.toml (Permission denied)");
  }
  EXPECT_FALSE(fs_.IsFolder("./output/"));
}

// The sitemap writes one date-time a page: a run of times gives each the
// text it has alone, across seconds, days and the epoch.
TEST(W3cDateTimesTest, EachTimeOfARunReadsAsItDoesAlone) {
  constexpr std::int64_t kSecond = 1000000000;
  const std::int64_t times[] = {
      1709632800 * kSecond,              // 2024-03-05T10:00:00Z
      1709632800 * kSecond + 999999999,  // the same second
      1709632801 * kSecond,              // the next one
      1709672399 * kSecond,              // 20:59:59 that day
      1709683199 * kSecond,              // 23:59:59
      1709683200 * kSecond,              // midnight: the next day
      1709632800 * kSecond,              // back a day
      -1,                                // just before the epoch
      0,
  };
  publish::W3cDateTimes run;
  for (const std::int64_t time : times) {
    SCOPED_TRACE(time);
    EXPECT_EQ(run.Of(time), publish::W3cDateTime(time));
  }
  EXPECT_EQ(publish::W3cDateTime(1709683199 * kSecond), "2024-03-05T23:59:59Z");
}

}  // namespace
}  // namespace site
