/*
 * Runs whole builds and checks what they copy from ./static/ to ./output/, what they remove again,
 * what they log and what they keep in ./published.txt. Most tests fill a fake disk, build, change
 * the disk and build again; the disk is all that passes from one build to the next, so the list
 * saved there is how a build knows which files and folders are its own. Three tests use the real
 * disk for links, pipes, file times and NUL bytes, and step into a temporary folder because the
 * build's paths are relative. The last test checks the name filter by itself.
 */
#include "site/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site/build_site.h"
#include "site/error.h"
#include "site/posix_file_system.h"
#include "site/site_layout.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

// A site with one page, ./input/News/a.html, on the fake disk.
struct StaticSite {
  // Each template holds just its own name, so a built page shows which templates went into it and
  // in what order: the body "a" comes out between "article.html" and "footer.html".
  StaticSite() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      fs.AddFile(std::string("./templates/") + name, name);
    }
    fs.AddFile("./input/News/a.html", "<title>A</title><body>a</body>");
  }

  // A build, as a click runs it; returns its log less the page lines.
  std::vector<std::string> Build() {
    fs.Tick();
    // A new host for each build keeps the log to that build's lines. It is a member and is set
    // before the build starts, so that a test which catches an error can still read the log up to
    // the failure.
    host = std::make_unique<RecordingHost>();
    BuildSite(*host, fs, [] { return CalendarDate{2024, 3, 5}; });
    std::vector<std::string> lines;
    for (const std::string& line : host->log_) {
      // Drops the lines about pages and the closing line. What is left, in its logged order, is
      // the warnings and the "Publishing" and "Removing" lines that the tests compare.
      if (!line.starts_with("Adding/updating") &&
          !line.starts_with("No change") && !line.starts_with("Finished")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // Outlives the builds: the second one finds the output, the list and the file times the first
  // one left.
  FakeFileSystem fs;
  std::unique_ptr<RecordingHost> host;
};

// One row is one or two builds on the same disk. Since "" in outputs means "must not be there", a
// row cannot expect an empty file.
struct Case {
  const char* name;
  // The site before the first build.
  std::function<void(StaticSite&)> before;
  // What changes before a second build; none for one build only.
  std::function<void(StaticSite&)> between;
  // The last build's log, less the page lines.
  std::vector<std::string> log;
  // Files of output/ and their bytes after it; "" for a file that must not
  // be there.
  std::map<std::string, std::string> outputs;
  // The published list after it; nullopt for none.
  std::optional<std::string> list;
};

// Not the same as nullptr in the between field: this is a callable, so the row gets a second build
// on an unchanged site, while nullptr stops after the first.
void Nothing(StaticSite&) {}

// The expected lists show the format of ./published.txt: first the files, then the folders that
// publishing made, with a slash at the end, all relative to output/. So css/site.css and
// robots.txt give three lines, the last of them "css/".
const Case kCases[] = {
    {"new files are published at their path, with their folders",
     [](StaticSite& s) {
       s.fs.AddFile("./static/css/site.css", "body{}");
       s.fs.AddFile("./static/robots.txt", "User-agent: *");
     },
     nullptr,
     {"Publishing ./static/css/site.css", "Publishing ./static/robots.txt"},
     {{"./output/css/site.css", "body{}"},
      {"./output/robots.txt", "User-agent: *"}},
     "css/site.css\nrobots.txt\ncss/\n"},
    {"an unchanged file is not copied again",
     [](StaticSite& s) { s.fs.AddFile("./static/css/site.css", "body{}"); },
     Nothing,
     {},
     {{"./output/css/site.css", "body{}"}},
     "css/site.css\ncss/\n"},
    {"a changed file is copied again",
     [](StaticSite& s) { s.fs.AddFile("./static/site.css", "body{}"); },
     [](StaticSite& s) { s.fs.AddFile("./static/site.css", "p{}"); },
     {"Publishing ./static/site.css"},
     {{"./output/site.css", "p{}"}},
     "site.css\n"},
    {"a copy that differs from its source is copied again",
     [](StaticSite& s) { s.fs.AddFile("./static/site.css", "body{}"); },
     [](StaticSite& s) { s.fs.AddFile("./output/site.css", "edited"); },
     {"Publishing ./static/site.css"},
     {{"./output/site.css", "body{}"}},
     "site.css\n"},
    {"a removed file goes, with the folder publishing made",
     [](StaticSite& s) {
       // The outputs below name files only; that the folder is forgotten too is seen from the
       // list, which ends as "keep.txt" with no "img/" line.
       s.fs.AddFile("./static/img/old.png", "old");
       s.fs.AddFile("./static/keep.txt", "keep");
     },
     [](StaticSite& s) { s.fs.Delete("./static/img/old.png"); },
     {"Removing ./output/img/old.png"},
     {{"./output/img/old.png", ""}, {"./output/keep.txt", "keep"}},
     "keep.txt\n"},
    {"a file or folder the build did not publish is never removed",
     [](StaticSite& s) {
       // output/img is there before the first build, so publishing did not make it and must leave
       // it when old.png goes. With old.png gone nothing published is left, and the list file
       // itself goes.
       s.fs.AddFile("./output/img/mine.png", "mine");
       s.fs.AddFile("./output/style.css", "by hand");
       s.fs.AddFile("./static/img/old.png", "old");
     },
     [](StaticSite& s) { s.fs.Delete("./static/img/old.png"); },
     {"Removing ./output/img/old.png"},
     {{"./output/img/mine.png", "mine"}, {"./output/style.css", "by hand"}},
     std::nullopt},
    {"static/ removed: everything it published goes, and the list",
     [](StaticSite& s) { s.fs.AddFile("./static/a/b/c.js", "c"); },
     [](StaticSite& s) { s.fs.Delete("./static"); },
     {"Removing ./output/a/b/c.js"},
     {{"./output/a/b/c.js", ""}},
     std::nullopt},
    {"without the list nothing is removed and everything is copied again",
     [](StaticSite& s) {
       s.fs.AddFile("./static/site.css", "body{}");
       s.fs.AddFile("./static/old.css", "old");
     },
     [](StaticSite& s) {
       // The list is the build's only record. Without it, site.css is copied again although its
       // copy is right, and old.css stays in output/ because nothing says that a build put it
       // there.
       s.fs.Delete("./published.txt");
       s.fs.Delete("./static/old.css");
     },
     {"Publishing ./static/site.css"},
     {{"./output/site.css", "body{}"}, {"./output/old.css", "old"}},
     "site.css\n"},
    {"pages win over static files of their name",
     [](StaticSite& s) {
       // Pages are written straight into output/ whatever their input folder: News/a.html becomes
       // output/a.html. So only the top-level a.html collides, and sub/a.html is published as
       // usual.
       s.fs.AddFile("./static/a.html", "static a");
       s.fs.AddFile("./static/index.html", "static index");
       s.fs.AddFile("./static/sub/a.html", "deeper");
     },
     nullptr,
     {"! Not publishing ./static/a.html: output/a.html is the page built "
      "from ./input/News/a.html",
      "! Not publishing ./static/index.html: output/index.html is the index "
      "page",
      "Publishing ./static/sub/a.html"},
     {{"./output/a.html", "header.html\r\narticle.html\r\nafooter.html\r\n"},
      {"./output/sub/a.html", "deeper"}},
     "sub/a.html\nsub/\n"},
    {"a file static/ turns into a folder",
     [](StaticSite& s) { s.fs.AddFile("./static/a", "file"); },
     [](StaticSite& s) {
       // output/a has to stop being a file before b.css can be put below it. The log has the
       // copy's line first and the removal second, so the old file is cleared as part of
       // publishing the new one.
       s.fs.Delete("./static/a");
       s.fs.AddFile("./static/a/b.css", "b");
     },
     {"Publishing ./static/a/b.css", "Removing ./output/a"},
     {{"./output/a/b.css", "b"}},
     "a/b.css\na/\n"},
    {"a folder static/ turns into a file",
     [](StaticSite& s) { s.fs.AddFile("./static/a/b.css", "b"); },
     [](StaticSite& s) {
       // Here the order is the other way round: the old b.css and its folder have to go before a
       // file can take the name a, so the removal is logged first. The "a/" line leaves the list
       // with them.
       s.fs.Delete("./static/a");
       s.fs.AddFile("./static/a", "file");
     },
     {"Removing ./output/a/b.css", "Publishing ./static/a"},
     {{"./output/a", "file"}},
     "a\n"},
    {"a folder of static/ named like a page",
     [](StaticSite& s) { s.fs.AddFile("./static/a.html/x.css", "x"); },
     nullptr,
     {"! Not publishing ./static/a.html/x.css: output/a.html is the page "
      "built from ./input/News/a.html"},
     {{"./output/a.html", "header.html\r\narticle.html\r\nafooter.html\r\n"}},
     std::nullopt},
    {"a published file that a page takes over stays the page's",
     [](StaticSite& s) { s.fs.AddFile("./static/b.html", "static b"); },
     [](StaticSite& s) {
       // The old list names b.html and static/ no longer has it, which would normally mean
       // removal. The page now owns that output path, so the expected log is empty and the name
       // just drops out of the list.
       s.fs.Delete("./static/b.html");
       s.fs.AddFile("./input/News/b.html", "<title>B</title><body>b</body>");
     },
     {},
     {{"./output/b.html", "header.html\r\narticle.html\r\nbfooter.html\r\n"}},
     std::nullopt},
    {"dot names but the web server's, editor leftovers, pipes and devices "
     "are skipped, and the dot names said once",
     [](StaticSite& s) {
       // Only names with a leading dot are reported, .notes.txt.swp among them although it is an
       // editor leftover too; notes.txt~, notes.swp, #notes.txt# and the pipe are skipped in
       // silence. A folder such as .git is named once, not file by file.
       s.fs.AddFile("./static/.git/config", "secret");
       s.fs.AddFile("./static/.htpasswd", "secret");
       s.fs.AddFile("./static/.htaccess", "deny");
       s.fs.AddFile("./static/.well-known/security.txt", "Contact: me");
       s.fs.AddFile("./static/notes.txt~", "backup");
       s.fs.AddFile("./static/.notes.txt.swp", "swap");
       s.fs.AddFile("./static/notes.swp", "swap");
       s.fs.AddFile("./static/#notes.txt#", "autosave");
       s.fs.AddSpecialFile("./static/fifo");
       s.fs.AddFile("./static/notes.txt", "notes");
     },
     nullptr,
     {"! Not publishing static/.git, static/.htpasswd, static/.notes.txt.swp: "
      "of the names beginning with \".\", only .htaccess and .well-known/ "
      "are published",
      "Publishing ./static/.htaccess",
      "Publishing ./static/.well-known/security.txt",
      "Publishing ./static/notes.txt"},
     {{"./output/notes.txt", "notes"},
      {"./output/.htaccess", "deny"},
      {"./output/.well-known/security.txt", "Contact: me"},
      {"./output/.git/config", ""},
      {"./output/.htpasswd", ""},
      {"./output/notes.txt~", ""},
      {"./output/notes.swp", ""},
      {"./output/#notes.txt#", ""},
      {"./output/fifo", ""}},
     ".htaccess\n.well-known/security.txt\nnotes.txt\n.well-known/\n"},
    {"a link to a file of the site publishes that file",
     [](StaticSite& s) {
       // The target lies outside static/ but inside the site, which is enough. Its bytes are
       // copied under the link's name, and the log names the link, not the target.
       s.fs.AddFile("./art/logo.svg", "<svg/>");
       s.fs.AddLink("./static/logo.svg", "./art/logo.svg");
     },
     nullptr,
     {"Publishing ./static/logo.svg"},
     {{"./output/logo.svg", "<svg/>"}},
     "logo.svg\n"},
    {"a link out of the site, or to a folder, is skipped with a warning",
     [](StaticSite& s) {
       // The two links fail for different reasons: ./art is inside the site but is a folder, while
       // passwd is a file but outside the site.
       s.fs.AddFile("/etc/passwd", "root:x:0:0");
       s.fs.AddLink("./static/passwd", "/etc/passwd");
       s.fs.AddFolder("./art");
       s.fs.AddLink("./static/art", "./art");
     },
     nullptr,
     {"! Not publishing ./static/art: a link to a folder, which is not "
      "followed",
      "! Not publishing ./static/passwd: a link to /etc/passwd, outside the "
      "site folder"},
     {{"./output/passwd", ""}},
     std::nullopt},
};

TEST(StaticFilesTest, PublishesAndRemovesAsTheTableSays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StaticSite site;
    c.before(site);
    std::vector<std::string> log = site.Build();
    // An empty std::function is false, so a row with nullptr keeps the log of its first build.
    // Otherwise that log is overwritten and only the second build's lines are compared.
    if (c.between) {
      c.between(site);
      log = site.Build();
    }
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(site.host->running_) << "the build did not complete";
    for (const auto& [path, bytes] : c.outputs) {
      if (bytes.empty()) {
        EXPECT_FALSE(site.fs.Exists(path)) << path;
      } else {
        EXPECT_EQ(site.fs.Contents(path), bytes) << path;
      }
    }
    if (c.list) {
      EXPECT_EQ(site.fs.Contents("./published.txt"), *c.list);
    } else {
      EXPECT_FALSE(site.fs.Exists("./published.txt"));
    }
  }
}

// One look-up of each side tells an unchanged copy: its time is the
// source's, and nothing is read, written or saved again.
// The sitemap and the feed the settings ask for are the build's; once they
// no longer ask, files of static/ of those names are published.
TEST(StaticFilesTest, TheSitemapAndFeedTheSettingsAskForWinOverStaticFiles) {
  StaticSite s;
  // With a url set, the build writes a sitemap and a feed of its own, which then compete with the
  // two static files for the same output paths.
  s.fs.AddFile("./tarnwell.toml", "[site]\nurl = \"https://example.org/\"\n");
  s.fs.AddFile("./static/sitemap.xml", "mine");
  s.fs.AddFile("./static/feed.xml", "mine too");

  const std::vector<std::string> log = s.Build();

  for (const char* line :
       {"! Not publishing ./static/feed.xml: output/feed.xml is the feed "
        "tarnwell.toml asks for",
        "! Not publishing ./static/sitemap.xml: output/sitemap.xml is the "
        "sitemap tarnwell.toml asks for"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end())
        << line << "\n"
        << testing::PrintToString(log);
  }
  // The static files hold "mine" and "mine too", so an XML declaration at the start proves that
  // the build's own file is in place.
  EXPECT_TRUE(s.fs.Contents("./output/sitemap.xml").starts_with("<?xml"));
  EXPECT_TRUE(s.fs.Contents("./output/feed.xml").starts_with("<?xml"));

  // Replaces the whole settings file, the url included. The next build must then overwrite the
  // generated files in output/ with the static ones, although it was not publishing that put them
  // there.
  s.fs.AddFile("./tarnwell.toml",
               "[sitemap]\nenabled = false\n[feed]\nentries = 0\n");
  s.Build();
  EXPECT_EQ(s.fs.Contents("./output/sitemap.xml"), "mine");
  EXPECT_EQ(s.fs.Contents("./output/feed.xml"), "mine too");
}

TEST(StaticFilesTest, AnUnchangedSiteCostsOneLookUpOfEachSide) {
  StaticSite site;
  site.fs.AddFile("./static/css/site.css", "body{}");
  site.Build();
  EXPECT_EQ(site.fs.TimeOf("./output/css/site.css"),
            site.fs.TimeOf("./static/css/site.css"));
  // The first build reads and writes everything, so the records are emptied to count the second
  // build alone.
  site.fs.files_read_.clear();
  site.fs.files_written_.clear();
  site.fs.files_looked_up_.clear();

  site.Build();

  std::vector<std::string> static_reads;
  for (const std::string& path : site.fs.files_read_) {
    // These are the reads a build needs for its pages, its registers and its index. Whatever is
    // left would be a read of a static file or of its copy.
    if (!path.starts_with("./input/") && !path.starts_with("./templates/") &&
        path != "./data.txt" && path != "./published.txt" &&
        path != "./output/index.html") {
      static_reads.push_back(path);
    }
  }
  EXPECT_EQ(static_reads, std::vector<std::string>{});
  // The comparison is exact, so it also shows that ./published.txt is not saved again when its
  // content has not changed.
  EXPECT_EQ(site.fs.files_written_,
            (std::vector<std::string>{"./output/index.html", "./data.txt"}));
  int output_look_ups = 0;
  for (const std::string& path : site.fs.files_looked_up_) {
    // The comparison adds 1 or 0, which counts how often this one path was looked up.
    output_look_ups += path == "./output/css/site.css";
  }
  EXPECT_EQ(output_look_ups, 1);
}

TEST(StaticFilesTest, AFileThatCannotBeReadOrWrittenEndsTheRun) {
  struct ErrorCase {
    const char* name;
    std::function<void(FakeFileSystem&)> fail;
    // The path the error must carry: the source when reading fails, the target when writing fails
    // or a folder has the target's name.
    std::string path;
  } cases[] = {
      {"read",
       [](FakeFileSystem& fs) {
         fs.FailReads("./static/b.css",
                      FileAccessError("./static/b.css", EACCES, true));
       },
       "./static/b.css"},
      {"write",
       [](FakeFileSystem& fs) {
         fs.FailWrites("./output/b.css",
                       FileAccessError("./output/b.css", ENOSPC, true));
       },
       "./output/b.css"},
      {"folder in the way",
       [](FakeFileSystem& fs) { fs.AddFolder("./output/b.css"); },
       "./output/b.css"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    StaticSite site;
    site.fs.AddFile("./static/a.css", "a");
    site.fs.AddFile("./static/b.css", "b");
    site.fs.AddFile("./static/c.css", "c");
    // Set up before the build and for b.css only, so that a.css, which is published earlier,
    // succeeds and c.css, which comes later, shows whether the run went on.
    c.fail(site.fs);
    try {
      site.Build();
      ADD_FAILURE() << "the build did not fail";
    } catch (const Error& error) {
      EXPECT_EQ(error.path(), c.path);
      EXPECT_NE(error.code(), 0);
    }
    // The run stops at the file: what came before is there, what comes
    // after is not, and no register says the run completed.
    EXPECT_EQ(site.host->log_.back(), "Publishing ./static/b.css");
    EXPECT_EQ(site.fs.Contents("./output/a.css"), "a");
    EXPECT_FALSE(site.fs.Exists("./output/c.css"));
    EXPECT_FALSE(site.fs.Exists("./data.txt"));
  }
}

// The run checks before each file, and a cancel leaves the list saying a
// run was copying, so that the next one looks for what it left.
// A published file that cannot be removed ends the run with its reason, as
// one that cannot be written does, and stays listed for the next run.
TEST(StaticFilesTest, AFileThatCannotBeRemovedEndsTheRun) {
  StaticSite site;
  site.fs.AddFile("./static/old.css", "old");
  site.Build();
  // The first build listed old.css; with its source gone the next build has to remove the copy,
  // and the read-only mark makes that removal fail.
  site.fs.Delete("./static/old.css");
  site.fs.SetReadOnly("./output/old.css");
  try {
    site.Build();
    ADD_FAILURE() << "the build did not fail";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorLine(error),
              ErrorLine(FileAccessError("./output/old.css", EACCES, true)));
  }
  EXPECT_EQ(site.host->log_.back(), "Removing ./output/old.css");
  EXPECT_TRUE(site.fs.Exists("./output/old.css"));
  EXPECT_NE(site.fs.Contents("./published.txt").find("old.css"),
            std::string::npos);
  // A completed build writes ./data.txt, and one completed just before. That the file is missing
  // now shows that the second build dropped it before it came to the failing removal.
  EXPECT_FALSE(site.fs.Exists("./data.txt"));
}

// A folder made by a run that failed before its file was copied is the
// build's: once static/ no longer asks for it, the next run removes it.
TEST(StaticFilesTest, AFolderAFailedRunMadeGoesWhenNothingFillsIt) {
  StaticSite site;
  site.fs.AddFile("./static/new/deep/x.css", "x");
  site.fs.FailWrites("./output/new/deep/x.css",
                     FileAccessError("./output/new/deep/x.css", ENOSPC, true));
  EXPECT_THROW(site.Build(), Error);
  // The folders are made before the file is written, so the failed copy leaves two empty ones
  // behind. The next build can tell them for its own only by what the failed run left on disk.
  EXPECT_TRUE(site.fs.IsFolder("./output/new/deep"));

  site.fs.Delete("./static/new");
  site.Build();

  EXPECT_FALSE(site.fs.IsFolder("./output/new"));
  EXPECT_FALSE(site.fs.Exists("./published.txt"));
}

// A file where a folder of static/ goes is the reason the copy fails.
TEST(StaticFilesTest, AFileWhereAFolderGoesIsTheReasonGiven) {
  StaticSite site;
  site.fs.AddFile("./static/sub/b.css", "b");
  // No list names this file, so it is the user's and must stay. In the table's row where a file
  // turns into a folder, the file in the way was published by an earlier build and may be removed.
  site.fs.AddFile("./output/sub", "a file in the way");
  try {
    site.Build();
    ADD_FAILURE() << "the build did not fail";
  } catch (const Error& error) {
    EXPECT_EQ(error.path(), "./output/sub");
    EXPECT_EQ(ErrorLine(error),
              ErrorLine(FileAccessError("./output/sub", ENOTDIR, true)));
  }
  EXPECT_EQ(site.fs.Contents("./output/sub"), "a file in the way");
}

TEST(StaticFilesTest, ACancelStopsBeforeTheNextFile) {
  StaticSite site;
  site.fs.AddFile("./static/a.css", "a");
  site.fs.AddFile("./static/b.css", "b");
  // Cancels while a.css is published, as a click in a pump there would.
  struct CancellingHost : RecordingHost {
    // The flag drops after the line is logged but before the copy is done. a.css is still
    // finished, because the flag is looked at again only before b.css.
    void AddLogLine(const std::string& text) override {
      RecordingHost::AddLogLine(text);
      if (text == "Publishing ./static/a.css") running_ = false;
    }
  } host;
  // Build() makes its own host, so its steps are repeated here with the cancelling one.
  site.fs.Tick();
  BuildSite(host, site.fs, [] { return CalendarDate{2024, 3, 5}; });

  EXPECT_EQ(host.log_.back(), "Publishing ./static/a.css");
  EXPECT_EQ(site.fs.Contents("./output/a.css"), "a");
  EXPECT_FALSE(site.fs.Exists("./output/b.css"));
  // The list is on disk before the copying ends: it names b.css, which was not copied yet. The
  // mark begins with a slash, so it cannot be taken for a published path, which is relative to
  // output/.
  EXPECT_EQ(site.fs.Contents("./published.txt"),
            "/unfinished\na.css\nb.css\n");

  // a.css is not copied again, since its finished copy still matches its source. Completing the
  // run also takes the mark off the list.
  EXPECT_EQ(site.Build(),
            std::vector<std::string>{"Publishing ./static/b.css"});
  EXPECT_EQ(site.fs.Contents("./published.txt"), "a.css\nb.css\n");
}

// Temporary files that a killed copy left are removed by the next run; a
// user's file that only looks like one is not.
TEST(StaticFilesTest, TheRunAfterAnUnfinishedOneRemovesItsTemporaryFiles) {
  StaticSite site;
  site.fs.AddFile("./static/css/site.css", "body{}");
  // Puts the site in the state a killed run leaves: the mark in the first line is what makes the
  // next build look for temporary files.
  site.fs.AddFile("./published.txt", "/unfinished\ncss/site.css\n");
  site.fs.AddFile("./output/css/.site.css.Ab12Cd", "torn");
  // Has the same shape as the file above, a dot, a name, a dot and six characters, but the name in
  // it would be htaccess, which is neither in static/ nor in the list. The shape alone must not be
  // enough to delete a file.
  site.fs.AddFile("./output/css/.htaccess.backup", "mine");

  site.Build();

  EXPECT_FALSE(site.fs.Exists("./output/css/.site.css.Ab12Cd"));
  EXPECT_EQ(site.fs.Contents("./output/css/.htaccess.backup"), "mine");
  EXPECT_EQ(site.fs.Contents("./published.txt"), "css/site.css\n");
}

// A hand-edited list cannot make the build delete outside output/.
TEST(StaticFilesTest, AListedPathOutsideOutputIsIgnored) {
  StaticSite site;
  site.fs.AddFolder("./static");
  // One line climbs out of output/, one is absolute, and one does point into output/ but is not
  // written as the build writes its paths. All three are refused, counted in a single warning and
  // dropped, which leaves no list.
  site.fs.AddFile("./published.txt", "../data-keep.txt\n/etc/x\n./a.txt\n");
  site.fs.AddFile("./data-keep.txt", "keep");
  site.fs.AddFile("./output/a.txt", "keep");

  EXPECT_EQ(site.Build(),
            std::vector<std::string>{"! Ignoring 3 lines of ./published.txt "
                                     "that name no file below ./output/"});

  EXPECT_EQ(site.fs.Contents("./data-keep.txt"), "keep");
  EXPECT_EQ(site.fs.Contents("./output/a.txt"), "keep");
  EXPECT_FALSE(site.fs.Exists("./published.txt"));
}

// A line with a NUL names, to the system, the file its start names: it is
// no file this build published, and that file stays.
TEST(StaticFilesTest, AListedLineWithANulRemovesNothing) {
  TempDir site;
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    site.Write(std::string("templates/") + name, "");
  }
  site.Write("input/News/a.html", "<title>A</title><body>a</body>");
  site.Write("static/site.css", "body{}");
  site.Write("output/robots.txt", "User-agent: *");
  // The length must be given, or the string would end at the NUL. It is 16 bytes for the first
  // line with its NUL and newline, and 9 for the second. Cut at the NUL, the first line would name
  // robots.txt, which static/ does not have, and a build that believed it would delete the user's
  // file.
  site.Write("published.txt", std::string("robots.txt\0.bak\nsite.css\n", 25));
  {
    // The build's paths are relative to the working folder, so this must be in force before
    // BuildSite runs. The block gives the old folder back before the results are read.
    ScopedWorkingDirectory in_site(site.path());
    PosixFileSystem fs;
    RecordingHost host;
    BuildSite(host, fs, [] { return CalendarDate{2024, 3, 5}; });
  }
  EXPECT_EQ(site.Read("output/robots.txt"), "User-agent: *");
  EXPECT_EQ(site.Read("published.txt"), "site.css\n");
}

// A link to a folder put in output/ leads out of the site: publishing
// writes nothing through it.
TEST(StaticFilesTest, PublishingWritesNothingThroughALinkInOutput) {
  TempDir site;
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    site.Write(std::string("templates/") + name, "");
  }
  site.Write("input/News/a.html", "<title>A</title><body>a</body>");
  site.Write("static/assets/x.css", "ours");
  site.Write("static/site.css", "body{}");
  TempDir elsewhere;
  // Has the name of the static file, so that a copy written through the link would replace
  // "theirs" with "ours" and be noticed.
  elsewhere.Write("x.css", "theirs");
  // Makes the output folder exist, since symlink does not create the folders above the link.
  site.Write("output/placeholder", "");
  ASSERT_EQ(::symlink(elsewhere.path().c_str(),
                      (site.path() + "output/assets").c_str()),
            0);
  std::vector<std::string> log;
  {
    ScopedWorkingDirectory in_site(site.path());
    PosixFileSystem fs;
    RecordingHost host;
    BuildSite(host, fs, [] { return CalendarDate{2024, 3, 5}; });
    log = host.log_;
  }
  EXPECT_EQ(elsewhere.Read("x.css"), "theirs");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "! Not publishing ./static/assets/x.css: output/assets/ "
                      "is a link, and publishing writes nothing through one"),
            log.end())
      << testing::PrintToString(log);
  // The link costs only the files below it: the run goes on and publishes the rest.
  EXPECT_EQ(site.Read("output/site.css"), "body{}");
}

// The real disk: links are told by the listing and followed to their real
// place, pipes are never opened, and a copy keeps its source's time.
TEST(StaticFilesTest, OnTheRealDisk) {
  TempDir site;
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    site.Write(std::string("templates/") + name, "");
  }
  site.Write("input/News/a.html", "<title>A</title><body>a</body>");
  site.Write("art/logo.svg", "<svg/>");
  site.Write("static/css/site.css", "body{}");
  const std::string root = site.path();
  // A relative target is resolved from the folder of the link, static/, so "../art/logo.svg" is
  // art/logo.svg in the site.
  ASSERT_EQ(::symlink("../art/logo.svg", (root + "static/logo.svg").c_str()),
            0);
  TempDir elsewhere;
  elsewhere.Write("secret", "key");
  // The warning gives the real path, and the temporary folder may itself be reached through a
  // link, so the expected text is resolved in the same way.
  const std::string secret =
      std::filesystem::canonical(elsewhere.path() + "secret").string();
  ASSERT_EQ(::symlink(secret.c_str(), (root + "static/host").c_str()), 0);
  // Opening a pipe for reading waits for a writer. A build that opened this one would hang here
  // and not just fail a check.
  ASSERT_EQ(::mkfifo((root + "static/fifo").c_str(), 0644), 0);
  std::vector<std::string> log;
  {
    ScopedWorkingDirectory in_site(root);
    PosixFileSystem fs;
    RecordingHost host;
    BuildSite(host, fs, [] { return CalendarDate{2024, 3, 5}; });
    log = host.log_;
  }

  // Leaves out the first line, about the one page, and the closing line. The pipe gets no line,
  // and the warning comes before the first copy.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end() - 1),
            (std::vector<std::string>{
                "! Not publishing ./static/host: a link to " + secret +
                    ", outside the site folder",
                "Publishing ./static/css/site.css",
                "Publishing ./static/logo.svg",
            }));
  EXPECT_EQ(site.Read("output/css/site.css"), "body{}");
  EXPECT_EQ(site.Read("output/logo.svg"), "<svg/>");
  struct stat source, copy;
  ASSERT_EQ(::stat((root + "static/css/site.css").c_str(), &source), 0);
  ASSERT_EQ(::stat((root + "output/css/site.css").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
  // Nanoseconds are compared as well, so a copy whose time was cut to whole seconds fails.
  EXPECT_EQ(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
  EXPECT_NE(::access((root + "output/host").c_str(), F_OK), 0);
  EXPECT_NE(::access((root + "output/fifo").c_str(), F_OK), 0);
  EXPECT_EQ(site.Read("published.txt"), "css/site.css\nlogo.svg\ncss/\n");
}

// The names are single path parts. The second list holds the near misses: a # at one end only,
// "swp" without its dot, .swp in the middle, ~ in front, and the two dot names that are published.
// "##" is the shortest name here that has a # at both ends.
TEST(StaticFilesTest, SkippedNames) {
  for (const char* name : {".git", ".htpasswd", ".env", ".DS_Store", "a~",
                           "a.swp", ".a.swp", "#a#", "##"}) {
    EXPECT_TRUE(IsSkippedStaticName(name)) << name;
  }
  for (const char* name : {"a.css", "#a", "a#", "swp", "a.swp.txt", "~a",
                           ".htaccess", ".well-known"}) {
    EXPECT_FALSE(IsSkippedStaticName(name)) << name;
  }
}

}  // namespace
}  // namespace site
