// A build killed at any moment leaves a site that the next build makes
// whole: pages that were there before are either old or new, never torn, the
// index page stays whole, and the next build gives what a build from nothing
// gives.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

// Relative path to bytes, for every file below a folder.
using Files = std::map<std::string, std::string>;

Files FilesBelow(const std::string& folder) {
  Files files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The files that differ between `a` and `b`, or that only one holds: a
// short report where a whole site would be a long one.
std::vector<std::string> Differences(const Files& a, const Files& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    if (other == b.end() || other->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b) {
    if (!a.contains(name)) names.push_back(name);
  }
  return names;
}

// Enough pages that a build outlasts the log's first flush by far.
constexpr int kPages = 10000;

void WriteSite(const TempDir& site, const std::string& header,
               int pages = kPages) {
  for (const char* name : {"article.html", "footer.html", "index-b4.html",
                           "index-after.html"}) {
    site.Write(std::string("templates/") + name, "<!-- template -->\n");
  }
  site.Write("templates/header.html", header);
  const std::string text(600, 'x');
  for (int i = 0; i < pages; ++i) {
    const std::string name = "page" + std::to_string(i);
    site.Write("input/Part" + std::to_string(i % 4) + "/" + name + ".html",
               "<html><head><title>" + name + "</title></head><body><p>" +
                   text + "</p></body></html>\n");
  }
}

constexpr char kOldHeader[] = "<head><title>Old</title></head>\n";
constexpr char kNewHeader[] = "<head><title>New</title></head>\n";

// Kills a build as soon as its log shows it under way.
ProgramResult KillMidRun(const std::string& folder) {
  BuildProgram program(folder, {});
  program.ReadUntil([](const std::string& out, const std::string&) {
    return CountOf(out, "Adding/updating") > 0;
  });
  ::kill(program.pid(), SIGKILL);
  return program.Finish();
}

TEST(KilledBuildTest, TheNextBuildMakesTheSiteWhole) {
  // The site as a build from nothing makes it.
  TempDir clean;
  WriteSite(clean, kNewHeader);
  ASSERT_EQ(RunBuildProgram(clean.path(), {"-q"}).status, 0);
  const Files clean_output = FilesBelow(clean.path() + "output");
  const std::string clean_register = clean.Read("data.txt");

  struct Case {
    const char* name;
    bool built_before;  // with the old header, so that every page is stale
  } cases[] = {
      {"first build, pages created in place", false},
      {"rebuild, pages replaced", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir site;
    WriteSite(site, c.built_before ? kOldHeader : kNewHeader);
    Files before;
    if (c.built_before) {
      ASSERT_EQ(RunBuildProgram(site.path(), {"-q"}).status, 0);
      before = FilesBelow(site.path() + "output");
      site.Write("templates/header.html", kNewHeader);
    }

    const ProgramResult killed = KillMidRun(site.path());
    ASSERT_EQ(killed.status, 128 + SIGKILL)
        << "the build ended before the kill";

    // The register goes at the start of a run and comes back at its end.
    EXPECT_FALSE(std::filesystem::exists(site.path() + "data.txt"));
    const Files after_kill = FilesBelow(site.path() + "output");
    std::vector<std::string> torn;
    for (const auto& [name, bytes] : before) {
      const auto now = after_kill.find(name);
      const auto clean_page = clean_output.find(name);
      const bool old_or_new =
          now != after_kill.end() &&
          (now->second == bytes || (clean_page != clean_output.end() &&
                                    now->second == clean_page->second));
      if (!old_or_new) torn.push_back(name);
    }
    EXPECT_EQ(torn, std::vector<std::string>{});

    ASSERT_EQ(RunBuildProgram(site.path(), {"-q"}).status, 0);
    EXPECT_EQ(Differences(FilesBelow(site.path() + "output"), clean_output),
              std::vector<std::string>{});
    EXPECT_TRUE(site.Read("data.txt") == clean_register)
        << "the register differs from a clean build's";
  }
}

// Static files: a build killed while it publishes leaves each asset old or
// new, and the next build finishes the job and clears what the kill left.
constexpr int kAssets = 3000;

std::string AssetBytes(int i, char version) {
  return std::string(16384 + (version == 'n' ? 7 : 0), version) +
         std::to_string(i);
}

void WriteAssets(const TempDir& site, char version) {
  for (int i = 0; i < kAssets; ++i) {
    site.Write("static/part" + std::to_string(i % 8) + "/asset" +
                   std::to_string(i) + ".bin",
               AssetBytes(i, version));
  }
}

TEST(KilledBuildTest, AKillWhilePublishingLeavesEachAssetOldOrNew) {
  TempDir site;
  WriteSite(site, kNewHeader, 10);
  WriteAssets(site, 'o');
  ASSERT_EQ(RunBuildProgram(site.path(), {"-q"}).status, 0);
  const Files before = FilesBelow(site.path() + "output");
  // A newer time than the copies, whatever the clock's resolution.
  ::sleep(1);
  WriteAssets(site, 'n');

  BuildProgram program(site.path(), {});
  program.ReadUntil([](const std::string& out, const std::string&) {
    return CountOf(out, "Publishing") > 0;
  });
  ::kill(program.pid(), SIGKILL);
  ASSERT_EQ(program.Finish().status, 128 + SIGKILL)
      << "the build ended before the kill";

  std::vector<std::string> torn;
  int fresh = 0;
  for (const auto& [name, bytes] : FilesBelow(site.path() + "output")) {
    if (!name.starts_with("part")) continue;
    // A copy the kill cut short is a hidden temporary file beside its
    // asset; the next run removes it (the last check below).
    if (name[name.rfind('/') + 1] == '.') continue;
    const std::string asset = name.substr(name.rfind("asset") + 5);
    const int i = std::stoi(asset);
    if (bytes == AssetBytes(i, 'n')) {
      ++fresh;
    } else if (bytes != AssetBytes(i, 'o')) {
      torn.push_back(name);
    }
  }
  EXPECT_EQ(torn, std::vector<std::string>{});
  EXPECT_LT(fresh, kAssets) << "the kill came after the last copy";

  ASSERT_EQ(RunBuildProgram(site.path(), {"-q"}).status, 0);
  Files expected = before;
  for (auto& [name, bytes] : expected) {
    if (name.starts_with("part")) {
      bytes = AssetBytes(std::stoi(name.substr(name.rfind("asset") + 5)), 'n');
    }
  }
  EXPECT_EQ(Differences(FilesBelow(site.path() + "output"), expected),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace site
