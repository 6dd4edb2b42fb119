// The site checker against a full build of the same generated site, with
// three floors measured beside them: copying the site (cp -r) and a stat
// of every file; the parser alone parsing the filtered markup of every
// page, spread over the cores, after the pages were read ("parse"); and
// the least a check that parses must do, timed whole: reading, the line
// rules, the filter and the parse of every page ("lower"). Two shapes of
// site: "plain", small pages with 15 links, and "real", pages shaped as
// hand-written documentation is (larger, denser, in capitals, tables, the
// same navigation on every page, Latin-1 and Shift_JIS bytes, 40 to 60
// links). Each run is a child process, so each has its own peak memory.
// Floors, build and check take turns in every round; the medians are
// reported, the ratios as medians of each round's pair, with the check's
// time per page at each size to show its cost is linear in the site, and
// the processor time of build and check (the check's on all its threads),
// which a busy machine disturbs less. "rdr/none" is the check beside the
// same check with every kind about what a reader meets switched off
// ([check] skip), paired in each round: what those kinds cost.
//
//   check_bench [pages...]         default: 2500 5000 10000, 5 rounds each;
//                                  with two sizes or more, how the check's
//                                  time and memory grow from the smallest
//                                  to the largest (10000 100000: the
//                                  100,000-page scale)
//   CHECK_BENCH_ROUNDS=N           rounds per size
//   CHECK_BENCH_SYNC=1             a sync before each run
//   CHECK_BENCH_SHAPE=plain|real   one shape only
//   check_bench --site DIR PAGES [real]   only writes the site, for a
//                                         profiler
//
// By default the runs follow each other as a user's would, each with what
// the one before left to write. With a sync before each run, none pays for
// the writes of the run before (the build's 10,000 new pages) nor gains
// from them: a full build then deletes output pages that are on the disk,
// not pages still waiting in memory, and takes far longer.

#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check/check_site.h"
#include "check/html_scan.h"
#include "check/markup_filter.h"
#include "check/parallel_for.h"
#include "check/reader_check.h"
#include "site/build_host.h"
#include "site/build_site.h"
#include "site/posix_file_system.h"
#include "site/text_file.h"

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
      "<!DOCTYPE html>\n<html>\n<head>\n<meta "
      "charset=\"utf-8\">\n<title>Page " +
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

// A page shaped as hand-written documentation is: HTML 4 in capitals, the
// same navigation table on every page, sections with named anchors, text
// in the page's own encoding (one page in five in Latin-1, one in five in
// Shift_JIS, the rest UTF-8), data tables with a link a row, and 40 to 60
// links in all; about 12 KB. Every hundredth page has one broken link.
std::string RealPageText(int i, int pages) {
  static const char* const kCharsets[] = {"utf-8", "iso-8859-1", "Shift_JIS",
                                          "utf-8", "UTF-8"};
  static const char* const kWords[] = {
      "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e",
      "caf\xe9 cr\xe8me br\xfbl\xe9" "e",
      "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67",
      "caf\xc3\xa9 na\xc3\xafve",
      "plain words only",
  };
  const int encoding = i % 5;
  const std::string n = std::to_string(i);
  std::string text =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
      "<HTML>\r\n<HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" "
      "CONTENT=\"text/html; charset=" +
      std::string(kCharsets[encoding]) + "\">\r\n<TITLE>Manual, part " + n +
      "</TITLE>\r\n<META NAME=\"keywords\" CONTENT=\"manual, reference, "
      "part " +
      n +
      "\">\r\n<LINK REL=\"stylesheet\" HREF=\"site.css\" "
      "TYPE=\"text/css\">\r\n</HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\" "
      "TEXT=\"#000000\">\r\n<A NAME=\"top\"></A>\r\n";
  // The navigation, the same on every page: 20 links.
  text +=
      "<TABLE WIDTH=\"100%\" BORDER=\"0\" CELLPADDING=\"2\" "
      "CELLSPACING=\"0\">\r\n<TR>\r\n<TD CLASS=\"nav\"><A "
      "HREF=\"index.html\"><IMG SRC=\"img/pic0.png\" WIDTH=\"32\" "
      "HEIGHT=\"32\" BORDER=\"0\" ALT=\"Home\"></A></TD>\r\n";
  for (int k = 1; k < 19; ++k) {
    text += "<TD CLASS=\"nav\"><A HREF=\"" + PageName(k * 37 % pages) +
            "\"><FONT SIZE=\"-1\">Chapter " + std::to_string(k) +
            "</FONT></A></TD>\r\n";
  }
  text += "</TR>\r\n</TABLE>\r\n<HR>\r\n<H1>Manual, part " + n + "</H1>\r\n";
  for (int section = 0; section < 3; ++section) {
    const std::string s = std::to_string(section);
    text += "<H2><A NAME=\"s" + s + "\">Section " + s + "</A></H2>\r\n";
    for (int p = 0; p < 3; ++p) {
      const int other = (i * 7 + section * 131 + p * 17 + 1) % pages;
      text += "<P>Hand-written text about the program (" +
              std::string(kWords[encoding]) +
              "), in the kind of paragraph a person types between two "
              "links: <B>see</B> <A HREF=\"" +
              PageName(other) + "\">part " + std::to_string(other) + "</A>";
      if (p == 1) {
        text += ", <A HREF=\"" + PageName((other + 1) % pages) +
                "#s1\">its first section</A>";
      }
      text +=
          ",<BR>\r\nor <I>elsewhere</I> <A "
          "HREF=\"http://www.example.org/manual/" +
          s + "\">on the web</A>.</P>\r\n";
    }
    text +=
        "<TABLE BORDER=\"1\" CELLPADDING=\"3\">\r\n<TR><TH "
        "ALIGN=\"left\">Name</TH><TH>Kind</TH><TH>Size</TH>"
        "<TH>Notes</TH></TR>\r\n";
    for (int row = 0; row < 5; ++row) {
      const int other = (i * 13 + section * 7 + row * 101 + 3) % pages;
      text += "<TR><TD><A HREF=\"" + PageName(other) + "\"><TT>item" +
              std::to_string(row) +
              "</TT></A></TD><TD>value</TD><TD "
              "ALIGN=\"right\">" +
              std::to_string(row * 512) + "</TD><TD><FONT COLOR=\"#666666\">" +
              std::string(kWords[encoding]) + "</FONT></TD></TR>\r\n";
    }
    text += "</TABLE>\r\n<P><IMG SRC=\"img/pic" +
            std::to_string((i + section) % kPictures) +
            ".png\" ALT=\"\" ALIGN=\"right\"><A HREF=\"#top\">Top</A></P>\r\n";
  }
  if (i % 100 == 0) text += "<P><A HREF=\"gone.html\">gone</A></P>\r\n";
  text += "<HR>\r\n<ADDRESS>Written by hand, " + n +
          "</ADDRESS>\r\n</BODY>\r\n</HTML>\r\n";
  return text;
}

// What the check finds on the real-shaped site: the broken links, and the
// charset of each Latin-1 and Shift_JIS page, which its built page loses
// under the templates' UTF-8.
std::size_t RealSiteFindings(int pages) {
  std::size_t findings = static_cast<std::size_t>((pages + 99) / 100);
  for (int i = 0; i < pages; ++i) {
    if (i % 5 == 1 || i % 5 == 2) ++findings;
  }
  return findings;
}

enum class Shape { kPlain, kReal };

void GenerateSite(const std::string& root, int pages,
                  Shape shape = Shape::kPlain) {
  WriteFile(root + "/templates/header.html",
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
            "charset=\"utf-8\">\n"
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
    WriteFile(
        root + "/input/Category" + std::to_string(i % kCategories) + "/" +
            PageName(i),
        shape == Shape::kReal ? RealPageText(i, pages) : PageText(i, pages));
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

// Runs `work` in a child process in `folder`, which measures a time of its
// own (wall and processor) and sends it back through a pipe.
Run TimedInChild(const std::string& folder, const std::function<Run()>& work,
                 bool sync_first) {
  if (sync_first) ::sync();
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    const Run run = work();
    _exit(::write(fds[1], &run, sizeof run) == sizeof run ? 0 : 2);
  }
  ::close(fds[1]);
  Run run;
  const bool read_ok = ::read(fds[0], &run, sizeof run) == sizeof run;
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed: status %d\n", status);
    std::exit(2);
  }
  return run;
}

double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Every page's path below input/, in listing order.
std::vector<std::string> InputPages() {
  std::vector<std::string> paths;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator("input")) {
    if (entry.is_regular_file()) paths.push_back(entry.path().string());
  }
  return paths;
}

// Runs `work` for each of `count` items, spread over as many threads as
// the check uses. Returns the time taken, wall and processor.
Run TimedOverThreads(std::size_t count,
                     const std::function<void(std::size_t)>& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < check::WorkerThreads(); ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return {
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      CpuSeconds() - cpu_start, 0};
}

// The parser's floor: the pages are read and their markup filtered first,
// untimed; then the parser parses every page's filtered markup.
Run ParseFloor() {
  const std::vector<std::string> paths = InputPages();
  std::vector<std::string> texts;
  site::PosixFileSystem fs;
  for (const std::string& path : paths) {
    texts.push_back(
        check::FilterMarkup(site::ToCrLfLines(fs.ReadFileBytes(path))).text);
  }
  return TimedOverThreads(texts.size(),
                          [&](std::size_t i) { check::ParseOnly(texts[i]); });
}

// The least a check that parses every page must do, timed whole: read
// each page, apply the build's line rules, filter its markup and parse
// it. What the check does beyond this is its own.
Run ReadAndParseFloor() {
  const std::vector<std::string> paths = InputPages();
  return TimedOverThreads(paths.size(), [&](std::size_t i) {
    thread_local site::PosixFileSystem fs;
    check::ParseOnly(
        check::FilterMarkup(site::ToCrLfLines(fs.ReadFileBytes(paths[i])))
            .text);
  });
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

// With `reader` false, the check runs as a site that switches off every
// kind of finding about what a reader meets: the switch the reader's cost
// is measured by.
int Check(std::size_t expected_findings, bool reader = true) {
  if (!reader) {
    std::string skip = "[check]\nskip = [";
    for (const std::string_view kind : check::kReaderKinds) {
      skip += "\"" + std::string(kind) + "\", ";
    }
    std::ofstream("tarnwell.toml") << skip << "]\n";
  }
  site::PosixFileSystem fs;
  const std::size_t findings =
      check::CheckSite(fs, [] {
        return std::make_unique<site::PosixFileSystem>();
      }).size();
  if (!reader) std::filesystem::remove("tarnwell.toml");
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
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--site") {
    const bool real = argc == 5 && std::string(argv[4]) == "real";
    GenerateSite(argv[2], std::atoi(argv[3]),
                 real ? Shape::kReal : Shape::kPlain);
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2500, 5000, 10000};
  const char* rounds_text = std::getenv("CHECK_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 5;
  const char* sync_text = std::getenv("CHECK_BENCH_SYNC");
  const bool sync_first = sync_text != nullptr && std::string(sync_text) == "1";
  const char* shape_text = std::getenv("CHECK_BENCH_SHAPE");
  const std::string only_shape = shape_text != nullptr ? shape_text : "";

  char pattern[] = "/tmp/check-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string base = pattern;

  std::printf(
      "%5s %6s %8s %8s %8s %8s %8s %11s %11s %11s %11s %9s %8s %8s %8s %8s "
      "%8s %8s %8s %8s\n",
      "shape", "pages", "floor s", "parse s", "lower s", "build s", "check s",
      "check/build", "check/parse", "check/lower", "check us/pg", "check MB",
      "build MB", "parse cpu", "build cpu", "check cpu", "cpu c/p", "cpu c/l",
      "rdr/none", "rdr cpu");
  struct Scale {
    int pages;
    double check_seconds, check_cpu, lower_seconds;
    long check_kb;
  };
  std::vector<std::pair<std::string, std::vector<Scale>>> scales;
  for (const Shape shape : {Shape::kPlain, Shape::kReal}) {
    const char* shape_name = shape == Shape::kPlain ? "plain" : "real";
    if (!only_shape.empty() && only_shape != shape_name) continue;
    scales.push_back({shape_name, {}});
    for (const int pages : sizes) {
      const std::string root = base + "/site" + std::to_string(pages);
      GenerateSite(root, pages, shape);
      std::vector<double> floor, parse, lower, build, check, parse_cpu,
          build_cpu, check_cpu;
      std::vector<double> check_to_build, check_to_parse, check_to_lower,
          cpu_check_to_parse, cpu_check_to_lower, reader_to_none,
          reader_cpu_to_none;
      std::vector<long> check_rss, build_rss;
      const std::size_t findings =
          shape == Shape::kPlain ? static_cast<std::size_t>((pages + 99) / 100)
                                 : RealSiteFindings(pages);
      for (int round = 0; round < rounds; ++round) {
        floor.push_back(InChild(
                            root, [&] { return Floor(root); }, sync_first)
                            .seconds);
        const Run p = TimedInChild(root, ParseFloor, sync_first);
        parse.push_back(p.seconds);
        parse_cpu.push_back(p.cpu_seconds);
        const Run l = TimedInChild(root, ReadAndParseFloor, sync_first);
        lower.push_back(l.seconds);
        Unbuild(root);
        const Run b = InChild(root, Build, sync_first);
        build.push_back(b.seconds);
        build_cpu.push_back(b.cpu_seconds);
        build_rss.push_back(b.max_rss_kb);
        const Run c = InChild(
            root, [&] { return Check(findings); }, sync_first);
        check.push_back(c.seconds);
        check_cpu.push_back(c.cpu_seconds);
        check_rss.push_back(c.max_rss_kb);
        const Run none = InChild(
            root, [&] { return Check(findings, false); }, sync_first);
        reader_to_none.push_back(c.seconds / none.seconds);
        reader_cpu_to_none.push_back(c.cpu_seconds / none.cpu_seconds);
        // Paired in the round: a busy machine slows the runs of one round
        // alike more often than the runs of different rounds.
        check_to_build.push_back(c.seconds / b.seconds);
        check_to_parse.push_back(c.seconds / p.seconds);
        check_to_lower.push_back(c.seconds / l.seconds);
        cpu_check_to_parse.push_back(c.cpu_seconds / p.cpu_seconds);
        cpu_check_to_lower.push_back(c.cpu_seconds / l.cpu_seconds);
      }
      const double check_median = Median(check);
      std::printf(
          "%5s %6d %8.3f %8.3f %8.3f %8.3f %8.3f %11.2f %11.2f %11.2f %11.1f "
          "%9.1f %8.1f %8.3f %8.3f %8.3f %8.2f %8.2f %8.3f %8.3f\n",
          shape_name, pages, Median(floor), Median(parse), Median(lower),
          Median(build), check_median, Median(check_to_build),
          Median(check_to_parse), Median(check_to_lower),
          check_median / pages * 1e6,
          *std::max_element(check_rss.begin(), check_rss.end()) / 1024.0,
          *std::max_element(build_rss.begin(), build_rss.end()) / 1024.0,
          Median(parse_cpu), Median(build_cpu), Median(check_cpu),
          Median(cpu_check_to_parse), Median(cpu_check_to_lower),
          Median(reader_to_none), Median(reader_cpu_to_none));
      scales.back().second.push_back(
          {pages, check_median, Median(check_cpu), Median(lower),
           *std::max_element(check_rss.begin(), check_rss.end())});
      std::fflush(stdout);
      std::filesystem::remove_all(root);
      std::filesystem::remove_all(root + ".copy");
    }
  }
  // How the check grows with the site, beside how reading and parsing
  // every page (the least it must do) grows on the same pages.
  for (const auto& [shape_name, runs] : scales) {
    if (runs.size() < 2) continue;
    const auto [small, large] = std::minmax_element(
        runs.begin(), runs.end(),
        [](const Scale& a, const Scale& b) { return a.pages < b.pages; });
    std::printf(
        "%5s scale %d -> %d pages (%.1fx): check wall %.2fx, cpu %.2fx, "
        "lower floor %.2fx, peak memory %.1f -> %.1f MB\n",
        shape_name.c_str(), small->pages, large->pages,
        static_cast<double>(large->pages) / small->pages,
        large->check_seconds / small->check_seconds,
        large->check_cpu / small->check_cpu,
        large->lower_seconds / small->lower_seconds, small->check_kb / 1024.0,
        large->check_kb / 1024.0);
  }
  std::filesystem::remove_all(base);
  return 0;
}
