// Throughput of page and index composition: a realistic page, a very large
// one, and pages built to make a naive backtracking search quadratic. Beside
// them, the cost of writing a page's file and reading it back, which the
// composition of a small page should stay below.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "site/compose_page.h"
#include "site/index_page.h"
#include "site/name_value_list.h"
#include "site/page_patterns.h"
#include "site/posix_file_system.h"
#include "site/regex.h"
#include "site/run_control.h"

namespace {

using site::CalendarDate;
using site::ComposePage;

constexpr CalendarDate kToday{2024, 3, 5};

const std::string kHeader =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>x</title>\r\n"
    "<link rel=\"stylesheet\" href=\"site.css\">\r\n</head>\r\n<body>\r\n"
    "<div class=\"top\"><a href=\"index.html\">Home</a> | "
    "<a href=\"about.html\">About</a></div>\r\n";
const std::string kArticle =
    "<div class=\"article\">\r\n<p class=\"date\">###date###</p>\r\n";
const std::string kFooter =
    "</div>\r\n<div class=\"bottom\">Built ###date###</div>\r\n"
    "</body>\r\n</html>\r\n";

const std::string kParagraph =
    "<p>The quick brown fox jumps over the lazy dog, and the dog, being\r\n"
    "lazy, lets it. <a href=\"other.html\">More</a> about <em>foxes</em>.</p>"
    "\r\n";

// A source page with a head, keywords and a body of paragraphs, at least
// `size` bytes long.
std::string SourcePage(std::size_t size) {
  std::string page =
      "<html>\r\n<head>\r\n<title>A page about foxes</title>\r\n"
      "<meta name=\"keywords\" content=\"fox, dog, lazy\">\r\n</head>\r\n"
      "<body bgcolor=\"#ffffff\">\r\n<h1>Foxes</h1>\r\n";
  while (page.size() + kParagraph.size() < size) page += kParagraph;
  page += "</body>\r\n</html>\r\n";
  return page;
}

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

void RunCompose(benchmark::State& state, const std::string& source) {
  for (auto _ : state) {
    site::ComposedPage page =
        ComposePage(source, kHeader, kArticle, kFooter, "News", kToday);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}

void BM_ComposeRealisticPage(benchmark::State& state) {
  RunCompose(state, SourcePage(4096));
}
BENCHMARK(BM_ComposeRealisticPage);

void BM_ComposeLargePage(benchmark::State& state) {
  RunCompose(state, SourcePage(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ComposeLargePage)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

// Many openings, no closing.
void BM_ComposeManyTitleOpenings(benchmark::State& state) {
  RunCompose(state, Repeated("<title>", state.range(0)));
}
BENCHMARK(BM_ComposeManyTitleOpenings)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_ComposeManyBodyOpenings(benchmark::State& state) {
  RunCompose(state, Repeated("<body", state.range(0)));
}
BENCHMARK(BM_ComposeManyBodyOpenings)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// Complete body tags, no "</body>".
void BM_ComposeManyBodyTags(benchmark::State& state) {
  RunCompose(state, Repeated("<body>", state.range(0)));
}
BENCHMARK(BM_ComposeManyBodyTags)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_ComposeManyKeywordOpenings(benchmark::State& state) {
  RunCompose(state,
             Repeated("<meta name=\"keywords\" content=\"", state.range(0)));
}
BENCHMARK(BM_ComposeManyKeywordOpenings)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

class AlwaysRunning : public site::RunControl {
 public:
  void PumpMessages() override {}
  bool IsRunning() override { return true; }
};

// One register entry whose value holds no "#".
void BM_GroupValueWithoutHash(benchmark::State& state) {
  site::NameValueList entries;
  entries.AddLine("a.html=" + std::string(state.range(0), 'v'));
  AlwaysRunning run;
  for (auto _ : state) {
    auto categories = site::GroupByCategory(entries, run);
    benchmark::DoNotOptimize(categories);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          state.range(0));
}
BENCHMARK(BM_GroupValueWithoutHash)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// The title pattern with and without (*COMMIT) on many openings, none
// closed: what the verb saves. The interpreter shows it (the JIT engine
// happens to cope with this text). Sizes stay small, as the plain pattern's
// cost grows with their square.
void RunTitleSearch(benchmark::State& state, const char* pattern) {
  const site::Regex regex(pattern, site::CaseMode::kInsensitive,
                          site::Regex::Engine::kInterpreter);
  const std::string text = Repeated("<title>x", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(regex.Find(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
void BM_PlainTitleSearchManyOpenings(benchmark::State& state) {
  RunTitleSearch(state, "<title>(.*?)</title>");
}
BENCHMARK(BM_PlainTitleSearchManyOpenings)
    ->Arg(8 << 10)
    ->Arg(16 << 10)
    ->Arg(32 << 10)
    ->Unit(benchmark::kMillisecond);
void BM_CommittedTitleSearchManyOpenings(benchmark::State& state) {
  RunTitleSearch(state, site::kTitlePattern);
}
BENCHMARK(BM_CommittedTitleSearchManyOpenings)
    ->Arg(8 << 10)
    ->Arg(16 << 10)
    ->Arg(32 << 10)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// A fresh folder under /tmp for the file benchmarks.
class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/compose_bench.XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~ScratchFolder() {
    ::unlink((path_ + "/page.html").c_str());
    ::rmdir(path_.c_str());
  }
  std::string File() const { return path_ + "/page.html"; }

 private:
  std::string path_;
};

// The output page written with plain POSIX calls, then read back.
void BM_WriteAndReadPageFile(benchmark::State& state) {
  const std::string page = SourcePage(4096);
  ScratchFolder folder;
  const std::string path = folder.File();
  std::string back(page.size(), '\0');
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, page.data(), page.size()) !=
                      static_cast<ssize_t>(page.size())) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
    fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, back.data(), back.size()) !=
                      static_cast<ssize_t>(back.size())) {
      state.SkipWithError("read failed");
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_WriteAndReadPageFile);

// The same through the builder's own file system (atomic replace).
void BM_SaveAndLoadPageFile(benchmark::State& state) {
  const std::string page = SourcePage(4096);
  ScratchFolder folder;
  const std::string path = folder.File();
  site::PosixFileSystem fs;
  for (auto _ : state) {
    fs.SaveTextFile(path, page);
    benchmark::DoNotOptimize(fs.ReadFileBytes(path));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_SaveAndLoadPageFile);

}  // namespace

BENCHMARK_MAIN();
