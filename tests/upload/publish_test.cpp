// Publishing output/ to a target: the plan, a folder target, and real
// servers on loopback (OpenSSH's sshd for SFTP, pyftpdlib for FTP, vsftpd
// for FTPS).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"
#include "tests/upload/loopback_servers.h"
#include "upload/listing_line.h"
#include "upload/local_target.h"
#include "upload/manifest.h"
#include "upload/publish_plan.h"
#include "upload/publish_run.h"

namespace upload {
namespace {

namespace fs = std::filesystem;
using Target = publish::SiteSettings::PublishTarget;

// The bytes of the file at `path`, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A missing file gives nothing while an empty one gives an empty string, and the reader thread
  // of the killed-publish test relies on that difference to skip a page that is not there at the
  // moment.
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  std::fclose(file);
  return text;
}

// Every file below `folder` and its content, dot-files and all.
std::map<std::string, std::string> Tree(const std::string& folder) {
  // Keys are paths relative to `folder` with forward slashes, such as "guide/b.html", so the trees
  // of output/ and of a target can be compared with ==. Folders are no entries of their own, so an
  // empty folder left behind does not show.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // A file that cannot be opened is still listed, with empty content, so it counts in
    // comparisons of what exists.
    tree[entry.path().lexically_relative(folder).generic_string()] =
        ReadFile(entry.path()).value_or("");
  }
  return tree;
}

// Plans the same seven local files against one manifest under four conditions: no listing, a
// listing that disagrees, a listing without folders, and no manifest on the target. The hash
// callback stands in for reading files, so no file needs to exist.
TEST(PublishPlanTest, SendsWhatChangedAndRemovesOnlyWhatItPublished) {
  const std::string kHashA(64, 'a');
  const std::string kHashB(64, 'b');
  // The entries are size, time and hash. index.html and a.html match the local files in size and
  // time, gone.html has no local file, and same-bytes.html differs in time alone.
  const Manifest published = {
      {"a.html", {10, 100, kHashA}},
      {"index.html", {10, 100, kHashA}},
      {"gone.html", {10, 100, kHashA}},
      {"same-bytes.html", {10, 100, kHashB}},
  };
  const std::vector<LocalFile> files = {
      {"index.html", 10, 100},
      {"feed.xml", 5, 100},
      {"a.html", 10, 100},
      {"sitemap.xml", 5, 100},
      {"new.html", 3, 100},
      {"z.css", 1, 100},
      // Rebuilt to the same bytes: a new time, the same hash.
      {"same-bytes.html", 10, 200},
  };
  // Counts on through the later plans as well, so it is checked right after the first one.
  int hashed = 0;
  const auto hash = [&](const LocalFile& file) {
    ++hashed;
    return file.path == "same-bytes.html" ? kHashB : kHashA;
  };

  const PublishPlan plan = PlanPublish(files, published, true, {}, hash);

  std::vector<std::string> sent;
  for (const LocalFile& file : plan.send) sent.push_back(file.path);
  // Pages and assets first; what lists and announces them after.
  EXPECT_EQ(sent, (std::vector<std::string>{"new.html", "z.css", "sitemap.xml",
                                            "feed.xml"}));
  // new.html 3 + z.css 1 + sitemap.xml 5 + feed.xml 5 = 14.
  EXPECT_EQ(plan.send_bytes, 14u);
  EXPECT_EQ(plan.remove, std::vector<std::string>{"gone.html"});
  // index.html and a.html pass by size and time without being hashed; same-bytes.html passes
  // because its hash is still the published one.
  EXPECT_EQ(plan.unchanged, 3u);
  // The four files the manifest lacks, and same-bytes.html with its new time.
  EXPECT_EQ(hashed, 5);  // the files whose size or time differ
  // The new time goes into the next manifest although the file is not sent, so a later plan can
  // match it by size and time without hashing.
  EXPECT_EQ(plan.after.at("same-bytes.html").mtime_ns, 200);

  // Where the target's listing disagrees with the manifest (a file
  // removed or changed there by hand), the manifest is not taken at its
  // word; a folder that could not be listed is.
  TargetListing listed;
  // The empty string names the target's top folder, so a file missing from `sizes` there counts as
  // gone from the target.
  listed.folders = {""};
  // index.html agrees with the manifest. a.html is 9 bytes where 10 were published, and
  // same-bytes.html is missing, so both join the four new files and make six.
  listed.sizes = {{"index.html", 10}, {"a.html", 9}};
  const PublishPlan checked = PlanPublish(files, published, true, listed, hash);
  sent.clear();
  for (const LocalFile& file : checked.send) sent.push_back(file.path);
  EXPECT_EQ(sent,
            (std::vector<std::string>{"a.html", "new.html", "same-bytes.html",
                                      "z.css", "sitemap.xml", "feed.xml"}));
  // a.html and same-bytes.html. gone.html is missing from the listing too, but it has no local
  // file and is not counted.
  EXPECT_EQ(checked.disagreeing, 2u);
  // The sizes stay but no folder counts as listed, so the manifest decides alone again and the
  // four files of the first plan are sent.
  listed.folders.clear();
  EXPECT_EQ(PlanPublish(files, published, true, listed, hash).send.size(), 4u);

  // Without a manifest on the target, everything goes, and nothing is
  // taken as unchanged.
  const PublishPlan unknown = PlanPublish(files, published, false, {}, hash);
  EXPECT_EQ(unknown.send.size(), files.size());
  EXPECT_EQ(unknown.send.back().path, "feed.xml");
  EXPECT_EQ(unknown.remove, std::vector<std::string>{"gone.html"});
}

TEST(ManifestTest, ReadsItsOwnTextAndLeavesOutPathsItMustNotActOn) {
  // The path has a space and a folder in it, and both have to survive being written and read back.
  const Manifest manifest = {{"a b/c.html", {3, 4, std::string(64, 'f')}}};
  Manifest read;
  ASSERT_TRUE(ParseManifest(ManifestText(manifest), read));
  EXPECT_EQ(read, manifest);
  const std::string hash(64, '0');
  // A line holds hash, size, time and path. A bad line is dropped without failing the whole text:
  // here one with "..", an absolute path, one with a "." step and one whose size is no number,
  // which leaves ok.html.
  ASSERT_TRUE(ParseManifest("# tarnwell published files, 1\n" + hash +
                                " 1 1 ../etc/passwd\n" + hash + " 1 1 /abs\n" +
                                hash + " 1 1 a/./b\n" + hash + " x 1 bad\n" +
                                hash + " 1 1 ok.html\n",
                            read));
  // `read` still held the entry of the first parse, so a size of 1 also shows that parsing
  // replaces what was there instead of adding to it.
  EXPECT_EQ(read.size(), 1u);
  EXPECT_TRUE(read.contains("ok.html"));
  // Without the expected first line the text as a whole is refused, unlike a single bad entry.
  EXPECT_FALSE(ParseManifest("not a manifest\n", read));
}

TEST(ListingLineTest, ReadsTheEntriesOfAnLsLongListing) {
  struct Row {
    const char* line;
    std::optional<ListingLine> entry;
  };
  // One space ends the date and the rest is the name: "2025  two  spaces" gives " two  spaces"
  // with its leading space. A trailing carriage return is cut off, and a link is named by the part
  // before " -> ".
  const Row rows[] = {
      {"-rw-r--r--    1 ann      www          1234 Dec 18 12:00 a.html",
       ListingLine{'-', 1234, "a.html"}},
      {"-rw-r--r--    1 1000     1000            7 Mar  3  2025  two  spaces",
       ListingLine{'-', 7, " two  spaces"}},
      {"drwxr-xr-x    2 ann      www          4096 Dec 18 12:00 guide\r",
       ListingLine{'d', 4096, "guide"}},
      {"lrwxrwxrwx    1 ann      www             6 Dec 18 12:00 new -> old",
       ListingLine{'l', 6, "new"}},
      // Not the form: nothing, so the folder counts as unlisted.
      {"12-18-26  01:23PM       1234 a.html", std::nullopt},
      {"-rw-r--r--    1 ann     1234 Dec 18 12:00 a.html", std::nullopt},
      {"-rw-r--r--    1 ann      www          1234 Dec 18 12:00", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<ListingLine> entry = ParseListingLine(row.line);
    // Has to stop the test on a mismatch, because the lines below read both optionals. Rows that
    // expect nothing end at the check after it.
    ASSERT_EQ(entry.has_value(), row.entry.has_value()) << row.line;
    if (!entry) continue;
    EXPECT_EQ(entry->type, row.entry->type) << row.line;
    EXPECT_EQ(entry->size, row.entry->size) << row.line;
    EXPECT_EQ(entry->name, row.entry->name) << row.line;
  }
}

// A site's output/ and a folder to publish it to.
struct FolderPublish : testing::Test {
  // The target's www/ is made here, empty, before a derived fixture's SetUp runs, so a server
  // started there finds the folder to serve.
  FolderPublish() {
    site.Write("output/index.html", "<p>index</p>");
    site.Write("output/a.html", "<p>a</p>");
    site.Write("output/guide/b.html", "<p>b</p>");
    site.Write("output/style.css", "p{}");
    fs::create_directories(server.path() + "www");
    target.to = "file://" + server.path() + "www/";
  }

  // Publishes; returns the exit status, with what was said in `said`.
  int Publish(PublishOptions options = {}) {
    // The program's relative paths, output/ among them, are resolved in the site folder until this
    // object goes at the end of the call.
    const site::ScopedWorkingDirectory in(site.path());
    char* text = nullptr;
    std::size_t size = 0;
    // Both streams given to RunPublish are this one buffer, so `said` holds everything in the
    // order it was printed.
    std::FILE* err = open_memstream(&text, &size);
    publish::SiteSettings settings;
    // Built anew for each call, so a change a test makes to `target` between two publishes takes
    // effect on the next.
    settings.publish_targets = {target};
    const int status = RunPublish(settings, options, interrupted, err, err);
    // The stream has to be closed before `text` and `size` are read, as open_memstream sets them
    // on a flush or close. The buffer then belongs to the caller, hence the free after the copy.
    std::fclose(err);
    said = std::string(text, size);
    std::free(text);
    return status;
  }

  std::map<std::string, std::string> Www() {
    std::map<std::string, std::string> tree = Tree(server.path() + "www");
    // The manifest lies among the published files but has no counterpart in output/, so it is
    // dropped to make the two comparable. When nothing was published there is none, and the erase
    // does nothing.
    tree.erase(kRemoteManifest);
    return tree;
  }

  // Files lost or changed on the target by hand are sent again, though
  // the manifest says they are there; the temporary file a cut-off run
  // left is removed, and a file never published stays.
  void ExpectWhatTheTargetLostSentAgain(const PublishOptions& options) {
    ASSERT_EQ(Publish(options), kPublished) << said;
    fs::remove(server.path() + "www/a.html");
    // Longer than the published page, so the size in the target's listing is enough to give the
    // change away.
    server.Write("www/guide/b.html", "<p>b, changed on the server</p>");
    server.Write("www/.gone.html.tarnwell-part", "<p>cut sh");
    server.Write("www/robots.txt", "mine");
    ASSERT_EQ(Publish(options), kPublished) << said;
    EXPECT_NE(said.find("2 files on " + target.to +
                        " differ from what was published there"),
              std::string::npos)
        << said;
    // a.html and guide/b.html are 8 bytes each, which makes the 16 B; index.html and style.css are
    // the 2 unchanged. Clearing the temporary file is not counted under removed.
    EXPECT_NE(said.find("2 sent (16 B), 0 removed, 2 unchanged"),
              std::string::npos)
        << said;
    std::map<std::string, std::string> expected = Tree(site.path() + "output");
    // The temporary file is not in the expected tree, so the comparison below also proves that it
    // is gone.
    expected["robots.txt"] = "mine";
    EXPECT_EQ(Www(), expected);
  }

  site::TempDir site;
  site::TempDir server;
  Target target;
  // Handed to RunPublish by each Publish; it stays false throughout these tests.
  std::atomic<bool> interrupted{false};
  std::string said;
};

// Three publishes in a row: a first one that sends all, one with nothing to do, and one with an
// edit, a removal and a foreign file on the target.
TEST_F(FolderPublish, KeepsTheTargetInStepWithOutput) {
  ASSERT_EQ(Publish(), kPublished) << said;
  EXPECT_EQ(Www(), Tree(site.path() + "output"));
  EXPECT_NE(said.find("4 sent"), std::string::npos) << said;

  ASSERT_EQ(Publish(), kPublished) << said;
  EXPECT_NE(said.find("0 sent (0 B), 0 removed, 4 unchanged"),
            std::string::npos)
      << said;

  site.Write("output/a.html", "<p>a, edited</p>");
  fs::remove(site.path() + "output/guide/b.html");
  server.Write("www/robots.txt", "mine");  // never published by us
  ASSERT_EQ(Publish(), kPublished) << said;
  // The edited page "<p>a, edited</p>" is 16 bytes long; guide/b.html is the one removed.
  EXPECT_NE(said.find("1 sent (16 B), 1 removed"), std::string::npos) << said;
  std::map<std::string, std::string> expected = Tree(site.path() + "output");
  expected["robots.txt"] = "mine";
  EXPECT_EQ(Www(), expected);
  // Publishing leaves upload.txt in the site's own folder, beside output/ and not in it, so it is
  // not among the published files.
  EXPECT_TRUE(fs::exists(site.path() + "upload.txt"));
}

TEST_F(FolderPublish, SendsAgainWhatTheTargetLost) {
  ExpectWhatTheTargetLostSentAgain({});
}

TEST_F(FolderPublish, DryRunAndTheDeleteGuardSendNothing) {
  ASSERT_EQ(Publish(), kPublished) << said;
  // Taken with Tree and not Www, so the manifest is part of what must stay the same.
  const std::map<std::string, std::string> before = Tree(server.path() + "www");
  fs::remove(site.path() + "output/a.html");
  fs::remove(site.path() + "output/style.css");
  site.Write("output/new.html", "new");

  EXPECT_EQ(Publish({.dry_run = true}), kPublished);
  // The plan is printed with what it sends first and then what it removes, one file on a line.
  EXPECT_NE(said.find("send new.html (3 B)\nremove a.html\nremove style.css"),
            std::string::npos)
      << said;
  EXPECT_EQ(Tree(server.path() + "www"), before);

  // Two pages are gone from output/, one over this limit. The whole publish is refused, so
  // new.html is not sent either, as the unchanged tree shows.
  target.max_deletes = 1;
  EXPECT_EQ(Publish(), kPublishFailed);
  EXPECT_NE(said.find("refused: publishing would remove 2 files"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("--max-deletes 2"), std::string::npos) << said;
  EXPECT_EQ(Tree(server.path() + "www"), before);

  // The option takes precedence over the target's own limit of 1, and two removals are within it.
  EXPECT_EQ(Publish({.max_deletes = 2}), kPublished) << said;
  EXPECT_EQ(Www(), Tree(site.path() + "output"));
}

// A target that fails after a number of files, as a cut connection does.
class FailingTarget final : public upload::Target {
 public:
  // `puts` is how many writes succeed before the cut. The base is written upload::Target in full
  // because plain Target is the settings type in this file's unnamed namespace.
  FailingTarget(std::unique_ptr<upload::Target> inner, int puts)
      : inner_(std::move(inner)), puts_left_(puts) {}
  std::optional<std::string> Fetch(const std::string& path) override {
    return inner_->Fetch(path);
  }
  void Put(const std::string& path, const std::string& local) override {
    // The count is tested before it is lowered: with `puts` 1 the first write finds 1 and goes
    // through, and the second finds 0 and throws. Put and PutText share the count, so a text
    // written counts like a file.
    if (puts_left_-- == 0) throw TargetError("connection lost");
    inner_->Put(path, local);
  }
  void PutText(const std::string& path, const std::string& text) override {
    if (puts_left_-- == 0) throw TargetError("connection lost");
    inner_->PutText(path, text);
  }
  // Fetching, listing and removing are passed on without touching the count, so only a write can
  // fail here.
  void Remove(const std::string& path) override { inner_->Remove(path); }
  std::optional<upload::FolderFiles> ListFolder(
      const std::string& folder) override {
    return inner_->ListFolder(folder);
  }

 private:
  std::unique_ptr<upload::Target> inner_;
  int puts_left_;
};

TEST_F(FolderPublish, TheNextRunCompletesOneCutShort) {
  ASSERT_EQ(Publish(), kPublished) << said;
  // style.css stays as published, so the cut run has three pages to send.
  for (const char* page : {"a.html", "guide/b.html", "index.html"}) {
    site.Write(std::string("output/") + page, "<p>new</p>");
  }
  PublishOptions failing;
  failing.open = [&](const Target& t) {
    return std::make_unique<FailingTarget>(OpenLocalTarget(t.to.substr(7)), 1);
  };
  EXPECT_EQ(Publish(failing), kPublishFailed);
  EXPECT_NE(said.find("connection lost"), std::string::npos) << said;
  // The page that went is whole; the index still lists the old site.
  EXPECT_EQ(Www()["a.html"], "<p>new</p>");
  // The index goes after the pages, so a run cut between them leaves an index that links to
  // nothing new.
  EXPECT_EQ(Www()["index.html"], "<p>index</p>");

  ASSERT_EQ(Publish(), kPublished) << said;
  // guide/b.html and index.html. a.html arrived before the cut and is not sent a second time.
  EXPECT_NE(said.find("2 sent"), std::string::npos) << said;
  EXPECT_EQ(Www(), Tree(site.path() + "output"));
}

// The same publish against each kind of server, each started here.
class ServerPublish : public FolderPublish,
                      public testing::WithParamInterface<const char*> {
 protected:
  // Starts the one server the parameter names and points `target` at the same www/ on disk, so
  // Www() can check the result whatever the protocol. A failed assertion or a skip here keeps the
  // test body from running.
  void SetUp() override {
    const std::string scheme = GetParam();
    std::string problem;
    home = server.path() + "home/";
    fs::create_directories(home);
    // `home` keeps its final slash for building paths below it; the option gets the folder without
    // the slash.
    options.home = home.substr(0, home.size() - 1);
    const std::string www = server.path() + "www/";
    if (scheme == "sftp") {
      ASSERT_TRUE(ssh.Start(server.path(), home, problem)) << problem;
      // The path in the URL is the absolute path of www/ on this machine, since sshd serves the
      // whole file system. It begins with a slash, which also ends the port.
      target.to = "sftp://" + SshServer::User() +
                  "@127.0.0.1:" + std::to_string(ssh.port()) + www;
    } else if (scheme == "ftp") {
      ASSERT_TRUE(ftp.Start(www, server.path(), problem)) << problem;
      // This server's root is www/ itself, so the URL's path is "/". The FTPS server below is
      // rooted one folder higher and needs /www/.
      target.to = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/";
      target.insecure = true;
      std::ofstream(home + ".netrc")
          << "machine 127.0.0.1 login ann password secret\n";
      ::chmod((home + ".netrc").c_str(), 0600);
    } else {
      // Skips where the other two fail, because vsftpd needs root and cannot be started
      // everywhere.
      if (!ftps.Start(server.path(), server.path(), problem)) {
        GTEST_SKIP() << problem;
      }
      target.to = "ftps://127.0.0.1:" + std::to_string(ftps.port()) + "/www/";
      // The server's certificate is self-signed, so it is named here as the authority to check it
      // against.
      target.ca_file = server.path() + "cert.pem";
      std::ofstream(home + ".netrc")
          << "machine 127.0.0.1 login anonymous password tarnwell@\n";
      ::chmod((home + ".netrc").c_str(), 0600);
    }
    target.timeout = 5;
  }

  std::string home;
  PublishOptions options;
  // One of the three is started in a test and the others stay idle. Being members of the derived
  // class, they are destroyed before the base's `server` folder object, so a server is killed
  // before the folder it works in is given up.
  SshServer ssh;
  FtpServer ftp;
  FtpsServer ftps;
};

TEST_P(ServerPublish, SendsChangesAndRemovesGonePages) {
  ASSERT_EQ(Publish(options), kPublished) << said;
  EXPECT_EQ(Www(), Tree(site.path() + "output"));

  site.Write("output/guide/b.html", "<p>b, edited</p>");
  fs::remove(site.path() + "output/a.html");
  ASSERT_EQ(Publish(options), kPublished) << said;
  // "<p>b, edited</p>" is 16 bytes, a.html is the one removed, and index.html and style.css are
  // unchanged.
  EXPECT_NE(said.find("1 sent (16 B), 1 removed, 2 unchanged"),
            std::string::npos)
      << said;
  EXPECT_EQ(Www(), Tree(site.path() + "output"));
  // Nothing of a publish is left beside the files.
  for (const auto& [path, text] : Tree(server.path() + "www")) {
    EXPECT_FALSE(path.ends_with(".tarnwell-part")) << path;
  }
}

TEST_P(ServerPublish, SendsAgainWhatTheServerLost) {
  ExpectWhatTheTargetLostSentAgain(options);
}

// Each case spoils what a login rests on: the known host key for SFTP, the privacy of the password
// file for the other two. No publish in it succeeds, so the target has to be empty at the end.
TEST_P(ServerPublish, RefusesWhatItCannotTrust) {
  if (std::string(GetParam()) == "sftp") {
    fs::remove(home + ".ssh/known_hosts");
    EXPECT_EQ(Publish(options), kPublishFailed);
    EXPECT_NE(said.find("is not in " + home +
                        ".ssh/known_hosts (ssh-ed25519 "
                        "SHA256:"),
              std::string::npos)
        << said;
    // The message offers the command that would fetch the key, with the port, as sshd does not
    // listen on the default one here.
    EXPECT_NE(said.find("ssh-keyscan -p " + std::to_string(ssh.port()) +
                        " 127.0.0.1 >> "),
              std::string::npos)
        << said;
    // Another key for the same host: refused as a changed one.
    std::ifstream user_key(home + ".ssh/id_ed25519.pub");
    // A known_hosts entry for a port other than 22 has the host in brackets. The key is the user's
    // own, of the same ed25519 type as the host's, so what differs is the key and not its kind.
    // The temporary stream is closed at the end of the statement, before Publish reads the file.
    std::ofstream(home + ".ssh/known_hosts")
        << "[127.0.0.1]:" << ssh.port() << " " << user_key.rdbuf();
    EXPECT_EQ(Publish(options), kPublishFailed);
    EXPECT_NE(said.find("is not the one " + home + ".ssh/known_hosts holds"),
              std::string::npos)
        << said;
  } else {
    ::chmod((home + ".netrc").c_str(), 0644);
    EXPECT_EQ(Publish(options), kPublishFailed);
    EXPECT_NE(said.find(".netrc can be read by others"), std::string::npos)
        << said;
  }
  EXPECT_EQ(Www(), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerPublish,
                         testing::Values("sftp", "ftp", "ftps"),
                         [](const auto& info) { return info.param; });

// The connection is accepted and then nothing comes, so nothing but the timeout can end the
// publish. The 10-second bound leaves room over the timeout of 1 for a slow machine.
TEST_F(FolderPublish, ASilentServerFailsAfterTheTimeout) {
  SilentServer silent;
  target.to = "ftps://127.0.0.1:" + std::to_string(silent.port()) + "/";
  target.timeout = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Publish({.home = server.path()}), kPublishFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(said.find("127.0.0.1:" + std::to_string(silent.port())),
            std::string::npos)
      << said;
}

// A site the program builds: templates, and `pages` pages of about
// `bytes` each, their text marked with `version`.
void WriteSite(const site::TempDir& site, int pages, std::size_t bytes,
               const std::string& version) {
  // Calling this again with the same `pages` overwrites the same files. "old" and "new" are
  // equally long, so those two versions of a page have the same size and differ in content alone.
  site.Write("templates/header.html", "<html lang=\"en\"><body>\n");
  site.Write("templates/footer.html", "</body></html>\n");
  for (const char* name :
       {"article.html", "index-b4.html", "index-after.html"}) {
    site.Write(std::string("templates/") + name, "");
  }
  for (int i = 0; i < pages; ++i) {
    site.Write("input/News/p" + std::to_string(i) + ".html",
               "<title>P</title><body><p>" + version + "</p>" +
                   std::string(bytes, 'x') + "</body>");
  }
}

TEST(ProgramPublish, BuildsThenPublishesAndABuildThatStopsSendsNothing) {
  site::TempDir site;
  site::TempDir server;
  WriteSite(site, 2, 10, "one");
  // The target is the server folder itself, without a www/ below it, so its tree holds just what
  // was published.
  site.Write("tarnwell.toml",
             "[publish.backup]\nto = \"file://" + server.path() + "\"\n");

  site::ProgramResult result =
      site::RunBuildProgram(site.path(), {"--publish", "backup", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Tree(server.path()).size(), 4u);  // two pages, index, manifest

  // Without this template the build stops with an error, and the edited p0.html must then not
  // reach the target.
  fs::remove(site.path() + "templates/footer.html");
  site.Write("input/News/p0.html", "<title>P</title><body>changed</body>");
  result = site::RunBuildProgram(site.path(), {"--publish", "backup", "-q"});
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(Tree(server.path())["p0.html"].find("changed"), std::string::npos);

  result = site::RunBuildProgram(site.path(), {"--publish", "-q"});
  EXPECT_NE(result.status, 0);
}

// A publish killed halfway: while it runs, a reader on the server only
// ever finds whole files, old or new; the next publish completes it.
TEST(ProgramPublish, AKilledPublishLeavesWholeFilesAndTheNextCompletesIt) {
  site::TempDir site;
  site::TempDir server;
  const std::string home = server.path() + "home/";
  fs::create_directories(home);
  SshServer ssh;
  std::string problem;
  ASSERT_TRUE(ssh.Start(server.path(), home, problem)) << problem;
  const std::string www = server.path() + "www/";
  fs::create_directories(www);
  // The section has no name of its own, so --publish is given without one below.
  site.Write("tarnwell.toml", "[publish]\nto = \"sftp://" + SshServer::User() +
                                  "@127.0.0.1:" + std::to_string(ssh.port()) +
                                  www + "\"\n");
  // HOME leads the program to the key and known_hosts that Start placed there.
  const site::BuildProgram::Setup setup{
      -1, {"HOME=" + home.substr(0, home.size() - 1)}, {}};
  constexpr int kPages = 150;
  WriteSite(site, kPages, 64 * 1024, "old");
  ASSERT_EQ(site::BuildProgram(site.path(), {"--publish", "-q"}, setup)
                .Finish()
                .status,
            0);
  // Copied now, because the next build overwrites output/. It is what the server holds when the
  // killed publish starts.
  const std::map<std::string, std::string> old_site =
      Tree(site.path() + "output");
  WriteSite(site, kPages, 64 * 1024, "new");
  // Builds without publishing, so the new content is known before any of it is sent and the reader
  // can compare against it from the start.
  ASSERT_EQ(site::RunBuildProgram(site.path(), {"-q"}).status, 0);
  const std::map<std::string, std::string> new_site =
      Tree(site.path() + "output");

  // Shared with the reader thread, hence atomic. They are declared before the thread and it is
  // joined before they go out of scope.
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  // From here to the join the checks must be EXPECT and not ASSERT: an ASSERT returns from the
  // test, and destroying a thread that was not joined ends the whole program.
  std::thread reader([&] {
    while (!done) {
      for (const auto& [path, text] : new_site) {
        const std::optional<std::string> read = ReadFile(www + path);
        if (!read) continue;  // between the two steps of a swap
        ++reads;
        // A page must equal one of the two versions in full. at() throws for a path the old site
        // lacks, so both sites need the same pages, which the shared kPages provides.
        if (*read != text && *read != old_site.at(path)) ++torn;
      }
    }
  });
  {
    // Run without -q, as the lines it prints for sent files are what is counted below.
    site::BuildProgram publish(site.path(), {"--publish"}, setup);
    // Waits for 20 of the more than 150 files, so the kill falls in the middle of the run. SIGKILL
    // cannot be caught, so the program gets no chance to tidy up.
    EXPECT_TRUE(publish.ReadUntil([](const std::string&,
                                     const std::string& err) {
      return site::CountOf(err, "sent ") >= 20;
    })) << publish.err();
    ::kill(publish.pid(), SIGKILL);
    publish.Finish();
  }
  // The reader is still running, so the files this run replaces are watched as well.
  const site::ProgramResult next =
      site::BuildProgram(site.path(), {"--publish"}, setup).Finish();
  done = true;
  reader.join();

  EXPECT_EQ(next.status, 0) << next.err;
  // Without at least one file read, a count of no torn files would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0);
  std::map<std::string, std::string> published = Tree(www);
  published.erase(kRemoteManifest);
  // An exact match also shows that no temporary file of the killed run is left on the server.
  EXPECT_EQ(published, new_site);
}

}  // namespace
}  // namespace upload
