// The site checker against a full build of the same generated site, with a
// floor measured beside them: copying the site (cp -r) and a stat of every
// file. Each run is a child process, so each has its own peak memory.
// Floor, build and check take turns in every round; the medians are
// reported, with the check's time per page at each size to show its cost
// is linear in the site, and the processor time of build and check (the
// check's on all its threads), which a busy machine disturbs less.
//
//   check_bench [pages...]         default: 2500 5000 10000, 5 rounds each
//   CHECK_BENCH_ROUNDS=N           rounds per size
//   CHECK_BENCH_SYNC=1             a sync before each run
//   check_bench --site DIR PAGES   only writes the site, for a profiler
//
// By default the runs follow each other as a user's would, each with what
// the one before left to write. With a sync before each run, none pays for
// the writes of the run before (the build's 10,000 new pages) nor gains
// from them: a full build then deletes output pages that are on the disk,
// not pages still waiting in memory, and takes far longer.

#include <ftw.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/check_site.h"
#include "site/build_host.h"
#include "site/build_site.h"
#include "site/posix_file_system.h"

namespace {

constexpr int kCategories = 20;
constexpr int kPictures = 100;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string PageName(int i) { return "page" + std::to_string(i) + ".html"; }

// A page of about 3 KB: head, headings with ids, text, and links to other
// pages (some to a fragment), to pictures in output/, and elsewhere. Every
// hundredth page has one broken link.
std::string PageText(int i, int pages) {
  std::string text =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Page " +
      std::to_string(i) +
      "</title>\n<meta name=\"keywords\" content=\"walks, food, page " +
      std::to_string(i) + "\">\n</head>\n<body>\n<h1 id=\"start\">Page " +
      std::to_string(i) + "</h1>\n";
  for (int p = 0; p < 6; ++p) {
    text +=
        "<p>Hand-written text about walks, food and small projects, the kind "
        "of paragraph a person types into a page between two links. ";
    const int other = (i * 7 + p * 131 + 1) % pages;
    text += "See <a href=\"" + PageName(other) + "\">page " +
            std::to_string(other) + "</a>";
    if (p % 2 == 0) {
      text += " and <a href=\"" + PageName((other + 1) % pages) +
              "#part2\">its second part</a>";
    }
    text += ", <img src=\"img/pic" + std::to_string((i + p) % kPictures) +
            ".png\" alt=\"\"> or <a href=\"https://example.org/" +
            std::to_string(p) + "\">elsewhere</a>.</p>\n";
    if (p == 2) text += "<h2 id=\"part2\">Second part</h2>\n";
  }
  if (i % 100 == 0) text += "<p><a href=\"gone.html\">gone</a></p>\n";
  text += "<p><a href=\"#start\">Back to the start</a></p>\n</body>\n</html>\n";
  return text;
}

void GenerateSite(const std::string& root, int pages) {
  WriteFile(root + "/templates/header.html",
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<link rel=\"stylesheet\" href=\"site.css\">\n<title>Site</title>\n"
            "</head>\n<body>\n<nav id=\"nav\"><a href=\"index.html\">All "
            "pages</a></nav>\n");
  WriteFile(root + "/templates/article.html", "<article>\n");
  WriteFile(root + "/templates/footer.html",
            "</article>\n<footer><a href=\"#nav\">Up</a></footer>\n"
            "</body>\n</html>\n");
  WriteFile(root + "/templates/index-b4.html", "<h1>All pages</h1>\n");
  WriteFile(root + "/templates/index-after.html", "<p>The end.</p>\n");
  WriteFile(root + "/output/site.css", "body { margin: 0; }\n");
  for (int p = 0; p < kPictures; ++p) {
    WriteFile(root + "/output/img/pic" + std::to_string(p) + ".png", "png");
  }
  for (int i = 0; i < pages; ++i) {
    WriteFile(root + "/input/Category" + std::to_string(i % kCategories) +
                  "/" + PageName(i),
              PageText(i, pages));
  }
}

// Deletes the register, as a user does for a full build: the build then
// deletes the old output pages itself and writes every page anew.
void Unbuild(const std::string& root) {
  std::filesystem::remove(root + "/data.txt");
}

class QuietHost final : public site::BuildHost {
 public:
  void ClearLog() override {}
  void AddLogLine(const std::string&) override {}
  void ScrollLogToEnd() override {}
  void SetButtonCaption(const std::string&) override {}
  void SetBusyCursor(bool) override {}
  void PumpMessages() override {}
  bool IsRunning() override { return running_; }
  void EndRun() override { running_ = false; }
  std::string TimeText() override { return "00:00:00"; }

 private:
  bool running_ = true;
};

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, on all threads
  long max_rss_kb = 0;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

// Runs `work` in a child process in `folder`: its wall time and peak memory.
Run InChild(const std::string& folder, const std::function<int()>& work,
            bool sync_first) {
  // What the run before wrote goes to the disk first, not during this run.
  if (sync_first) ::sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    _exit(work());
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "child failed: status %d\n", status);
    std::exit(2);
  }
  return {std::chrono::duration<double>(end - start).count(),
          Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

int StatFile(const char*, const struct stat*, int, struct FTW*) { return 0; }

int Floor(const std::string& root) {
  const std::string copy = root + ".copy";
  const std::string command = "rm -rf '" + copy + "' && cp -r '" + root +
                              "' '" + copy + "'";
  if (std::system(command.c_str()) != 0) return 2;
  // nftw stats every file it visits.
  return nftw(root.c_str(), StatFile, 64, FTW_PHYS) == 0 ? 0 : 2;
}

int Build() {
  QuietHost host;
  site::BuildSite(host);
  return 0;
}

int Check(std::size_t expected_findings) {
  site::PosixFileSystem fs;
  const std::size_t findings =
      check::CheckSite(fs, [] {
        return std::make_unique<site::PosixFileSystem>();
      }).size();
  if (findings != expected_findings) {
    std::fprintf(stderr, "check: %zu findings, expected %zu\n", findings,
                 expected_findings);
    return 2;
  }
  return 0;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--site") {
    GenerateSite(argv[2], std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2500, 5000, 10000};
  const char* rounds_text = std::getenv("CHECK_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 5;
  const char* sync_text = std::getenv("CHECK_BENCH_SYNC");
  const bool sync_first = sync_text != nullptr && std::string(sync_text) == "1";

  char pattern[] = "/tmp/check-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string base = pattern;

  std::printf("%7s %9s %9s %9s %11s %12s %12s %13s %11s %11s\n", "pages",
              "floor s", "build s", "check s", "check/build", "check us/pg",
              "check MB", "build MB", "build cpu s", "check cpu s");
  for (const int pages : sizes) {
    const std::string root = base + "/site" + std::to_string(pages);
    GenerateSite(root, pages);
    std::vector<double> floor, build, check, build_cpu, check_cpu;
    std::vector<long> check_rss, build_rss;
    const std::size_t broken = static_cast<std::size_t>((pages + 99) / 100);
    for (int round = 0; round < rounds; ++round) {
      floor.push_back(
          InChild(root, [&] { return Floor(root); }, sync_first).seconds);
      Unbuild(root);
      const Run b = InChild(root, Build, sync_first);
      build.push_back(b.seconds);
      build_cpu.push_back(b.cpu_seconds);
      build_rss.push_back(b.max_rss_kb);
      const Run c = InChild(root, [&] { return Check(broken); }, sync_first);
      check.push_back(c.seconds);
      check_cpu.push_back(c.cpu_seconds);
      check_rss.push_back(c.max_rss_kb);
    }
    const double check_median = Median(check);
    std::printf(
        "%7d %9.3f %9.3f %9.3f %11.2f %12.1f %12.1f %13.1f %11.3f %11.3f\n",
        pages, Median(floor), Median(build), check_median,
        check_median / Median(build), check_median / pages * 1e6,
        *std::max_element(check_rss.begin(), check_rss.end()) / 1024.0,
        *std::max_element(build_rss.begin(), build_rss.end()) / 1024.0,
        Median(build_cpu), Median(check_cpu));
    std::fflush(stdout);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(root + ".copy");
  }
  std::filesystem::remove_all(base);
  return 0;
}
