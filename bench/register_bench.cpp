// The page register over one build run: load the register file, record
// every rebuilt page, prune against the output folder, save. Each step is
// linear in the number of entries: the instructions per entry stay flat
// from 10k to 300k entries. Time per entry still rises once the index (and
// the fake's map) outgrow the caches, as it does for the bare hash map of
// BM_BareHashLookup.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "site/name_value_list.h"
#include "site/page_register.h"
#include "tests/support/fake_file_system.h"

namespace site {
namespace {

constexpr char kRegisterFile[] = "./data.txt";
constexpr char kSavedFile[] = "./saved.txt";
constexpr char kOutputDir[] = "./output/";

std::string LoadedName(int i) { return "page" + std::to_string(i) + ".html"; }
// A loaded name in other letter case: found through the folded index.
std::string RebuiltName(int i) { return "PAGE" + std::to_string(i) + ".HTML"; }
std::string NewName(int i) { return "new" + std::to_string(i) + ".html"; }

// The names a run looks up: the even ones loaded (in other letter case),
// the odd ones new.
std::vector<std::string> AskedNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back(i % 2 == 0 ? RebuiltName(i) : NewName(i));
  }
  return names;
}

// N loaded entries; N pages recorded, the even ones over loaded entries in
// other letter case, the odd ones new; every tenth entry of the recorded
// register has no output page and goes at the prune.
void BM_RegisterRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FakeFileSystem fs;
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += LoadedName(i) + "=Category" + std::to_string(i % 20) +
            "#Title of page " + std::to_string(i) + "\r\n";
  }
  fs.AddFile(kRegisterFile, text);

  const std::vector<std::string> recorded = AskedNames(n);
  std::vector<std::string> entries_after;  // names as the register ends up
  for (int i = 0; i < n; ++i) {
    entries_after.push_back(i % 2 == 0 ? RebuiltName(i) : LoadedName(i));
  }
  for (int i = 1; i < n; i += 2) entries_after.push_back(NewName(i));
  fs.AddFolder(kOutputDir);
  for (std::size_t i = 0; i < entries_after.size(); ++i) {
    if (i % 10 != 9) fs.AddFile(kOutputDir + entries_after[i], "<html>");
  }

  std::size_t kept = 0;
  for (auto _ : state) {
    NameValueList reg;
    reg.LoadFrom(fs, kRegisterFile);
    for (const std::string& name : recorded) {
      RecordPage(reg, name, "News", "Rebuilt title");
    }
    PruneRegister(reg, fs, kOutputDir, "index.html");
    reg.SaveTo(fs, kSavedFile);
    kept = reg.Count();
    benchmark::DoNotOptimize(kept);
    fs.files_read_.clear();
    fs.files_written_.clear();
  }
  if (kept != entries_after.size() - entries_after.size() / 10) {
    state.SkipWithError("the prune kept a wrong number of entries");
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["entries_saved"] = static_cast<double>(kept);
}
BENCHMARK(BM_RegisterRun)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Name lookups alone on a register of N entries, half of them asked in
// another letter case and half missing: one hash probe each.
void BM_HasName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  NameValueList reg;
  for (int i = 0; i < n; ++i) reg.AddLine(LoadedName(i) + "=News#T");
  const std::vector<std::string> asked = AskedNames(n);
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::string& name : asked) found += reg.HasName(name);
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HasName)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The floor for BM_HasName: the same folded lookups in a bare hash map of
// the folded names. Its time per lookup rises with N just the same: past
// the caches each probe waits on memory (instruction counts per lookup stay
// flat).
void BM_BareHashLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unordered_map<std::string, std::size_t> names;
  for (int i = 0; i < n; ++i) names.emplace(LoadedName(i), i);
  const std::vector<std::string> asked = AskedNames(n);
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::string& name : asked) found += names.count(FoldName(name));
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareHashLookup)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace site

BENCHMARK_MAIN();
