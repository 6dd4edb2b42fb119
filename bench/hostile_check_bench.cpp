// The site checker on pages made to be hard on it, each against a floor of
// the same size run beside it: parsing an ordinary page of that many bytes
// (ScanHtml). A check in time proportional to the page keeps its ratio to
// the floor flat as the page grows; a quadratic one doubles it with each
// doubling. Each run is a child process, so each has its own peak memory.
//
//   hostile_check_bench             every case, 3 rounds each
//   HOSTILE_BENCH_ROUNDS=N          rounds per case
//   HOSTILE_BENCH_CASE=NAME         one case only ("reopened")
//
// The cases: one page with N ids and N links to them ("fragments"), N
// unclosed <div>s ("nesting"), one element with N attributes ("attributes"),
// 400 <b> tags of their own left open before N paragraphs, each of which
// the parser would fill with 400 <b> elements made anew ("reopened"), and
// an ordinary page of N bytes ("large").

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/check_site.h"
#include "check/html_scan.h"
#include "site/posix_file_system.h"

namespace {

std::string FragmentsPage(std::size_t n) {
  std::string body;
  for (std::size_t i = 0; i < n; ++i) {
    body += "<h2 id=\"s" + std::to_string(i) + "\">S</h2>\n";
  }
  for (std::size_t i = 0; i < n; ++i) {
    body += "<a href=\"#s" + std::to_string(i) + "\">L</a>\n";
  }
  return body;
}

std::string NestingPage(std::size_t n) {
  std::string body;
  for (std::size_t i = 0; i < n; ++i) body += "<div>";
  return body;
}

std::string AttributesPage(std::size_t n) {
  std::string body = "<p";
  for (std::size_t i = 0; i < n; ++i) body += " a" + std::to_string(i);
  return body + ">x</p>";
}

std::string ReopenedPage(std::size_t n) {
  std::string body = "<p>";
  for (int i = 0; i < 400; ++i) body += "<b id=b" + std::to_string(i) + ">";
  for (std::size_t i = 0; i < n; ++i) body += "</p><p>x";
  return body;
}

// About `bytes` of ordinary text: paragraphs with a link each.
std::string OrdinaryPage(std::size_t bytes) {
  const std::string paragraph =
      "<p>Hand-written text about walks and food, with <a href=\"#top\">a "
      "link</a> in it.</p>\n";
  std::string body;
  body.reserve(bytes + paragraph.size());
  while (body.size() < bytes) body += paragraph;
  return body;
}

std::string Wrapped(const std::string& body) {
  return "<html><head><title>T</title></head><body>\n<p id=top>\n" + body +
         "\n</body></html>\n";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void WriteSite(const std::string& root, const std::string& page) {
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    WriteFile(root + "/templates/" + name, "<!-- t -->");
  }
  WriteFile(root + "/input/News/a.html", page);
}

struct Run {
  double seconds = 0;
  long max_rss_kb = 0;
};

// Runs `work` in a child; its wall time and peak memory.
template <typename Work>
Run InChild(Work work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    if (write(pipe_ends[1], &seconds, sizeof seconds) != sizeof seconds) {
      _exit(1);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  Run run;
  if (read(pipe_ends[0], &run.seconds, sizeof run.seconds) !=
      sizeof run.seconds) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  close(pipe_ends[0]);
  int status;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Bench(const char* name, std::size_t n, const std::string& page,
           int rounds) {
  const char* only = std::getenv("HOSTILE_BENCH_CASE");
  if (only != nullptr && std::string(only) != name) return;
  const std::string root =
      std::filesystem::temp_directory_path() / "hostile_check_bench";
  std::filesystem::remove_all(root);
  WriteSite(root, page);
  const std::string floor_text = Wrapped(OrdinaryPage(page.size()));
  std::vector<double> checks;
  std::vector<double> floors;
  long check_rss = 0;
  for (int round = 0; round < rounds; ++round) {
    const Run floor = InChild([&] { check::ScanHtml(floor_text); });
    const Run check = InChild([&] {
      std::filesystem::current_path(root);
      site::PosixFileSystem fs;
      const auto found = check::CheckSite(fs);
      if (found.size() > 1000) std::abort();  // none are expected
    });
    floors.push_back(floor.seconds);
    checks.push_back(check.seconds);
    check_rss = std::max(check_rss, check.max_rss_kb);
  }
  const double check_s = Median(checks);
  const double floor_s = Median(floors);
  std::printf(
      "%-10s %9zu %9.1f MB  check %8.3f s  floor %8.3f s  ratio %6.2f"
      "  peak %7ld KB\n",
      name, n, page.size() / 1e6, check_s, floor_s, check_s / floor_s,
      check_rss);
  std::fflush(stdout);
  std::filesystem::remove_all(root);
}

}  // namespace

int main() {
  const char* rounds_text = std::getenv("HOSTILE_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 3;
  std::printf(
      "%-10s %9s %12s  (medians of %d rounds; floor: parsing an "
      "ordinary page of the same size)\n",
      "case", "N", "size", rounds);
  for (const std::size_t n : {25000u, 50000u, 100000u, 200000u}) {
    Bench("fragments", n, Wrapped(FragmentsPage(n)), rounds);
  }
  for (const std::size_t n : {100000u, 1000000u}) {
    Bench("nesting", n, Wrapped(NestingPage(n)), rounds);
  }
  for (const std::size_t n : {50000u, 500000u}) {
    Bench("attributes", n, Wrapped(AttributesPage(n)), rounds);
  }
  for (const std::size_t n : {150000u, 300000u}) {
    Bench("reopened", n, Wrapped(ReopenedPage(n)), rounds);
  }
  for (const std::size_t n : {12500000u, 25000000u, 50000000u}) {
    Bench("large", n, Wrapped(OrdinaryPage(n)), rounds);
  }
  return 0;
}
