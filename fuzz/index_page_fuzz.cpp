// GroupByCategory and ComposeIndex against the steps they stand for, done
// on a plain vector of lines with a lookup that scans from the start, and
// the checks and pumps they make, a stop at any of them included.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/piece_text.h"
#include "site/index_page.h"
#include "site/name_value_list.h"
#include "site/regex.h"
#include "site/run_control.h"

namespace site {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Records each call ("P" a pump, "R" a read of the flag); the flag clears
// at pump number `stop_at` (never if 0).
class RecordingRun : public RunControl {
 public:
  explicit RecordingRun(int stop_at) : stop_at_(stop_at) {}
  void PumpMessages() override {
    calls += "P";
    if (++pumps_ == stop_at_) running_ = false;
  }
  bool IsRunning() override {
    calls += "R";
    return running_;
  }
  std::string calls;

 private:
  int stop_at_;
  int pumps_ = 0;
  bool running_ = true;
};

const std::string kPieces[] = {"a", "A", "b", "=", "#", "\r\n", "<",
                               "\xC3\xA9", "\xC3\x89", "x.html"};

std::string Text(FuzzedDataProvider& input) {
  return PieceText(input, kPieces);
}

// A list as NameValueList defines it, searched by scanning.
struct PlainList {
  std::vector<std::string> lines;

  std::optional<std::size_t> Find(std::string_view name) const {
    const std::string folded = FoldName(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t equals = lines[i].find('=');
      if (equals != std::string::npos &&
          FoldName(std::string_view(lines[i]).substr(0, equals)) == folded) {
        return i;
      }
    }
    return std::nullopt;
  }
  std::string ValueOf(std::string_view name) const {
    const auto i = Find(name);
    return i ? lines[*i].substr(lines[*i].find('=') + 1) : std::string();
  }
  // Only ever given a value that is not empty.
  void SetValueOf(std::string_view name, const std::string& value) {
    const std::string line = std::string(name) + "=" + value;
    if (const auto i = Find(name)) {
      lines[*i] = line;
    } else {
      lines.push_back(line);
    }
  }
};

std::string NameOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? "" : line.substr(0, equals);
}
std::string ValueOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? "" : line.substr(equals + 1);
}

}  // namespace
}  // namespace site

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace site;
  FuzzedDataProvider input(data, size);
  const int stop_at = input.ConsumeIntegralInRange(0, 40);
  const std::string header = Text(input);
  const std::string before = Text(input);
  const std::string after = Text(input);
  const std::string footer = Text(input);
  NameValueList entries;
  std::vector<std::string> lines;
  while (input.remaining_bytes() > 0 && lines.size() < 64) {
    lines.push_back(Text(input));
    entries.AddLine(lines.back());
  }

  RecordingRun run(stop_at);
  const std::optional<NameValueList> categories =
      GroupByCategory(entries, run);
  std::optional<std::string> index;
  if (categories) {
    index = ComposeIndex(*categories, header, footer, before, after, run);
  }

  // The same steps, plainly.
  static const Regex split("(.*?)#(.*)", CaseMode::kInsensitive,
                           Regex::Engine::kInterpreter);
  RecordingRun plain_run(stop_at);
  std::optional<PlainList> plain_categories = PlainList();
  for (const std::string& line : lines) {
    if (!plain_run.StillRunning()) {
      plain_categories.reset();
      break;
    }
    const auto parts = split.Find(ValueOf(line));
    if (!parts) continue;  // a value without "#" is left out
    const std::string item = "<li><a href=\"" + NameOf(line) + "\">" +
                             (*parts)[2] + "</a></li>\r\n";
    plain_categories->SetValueOf(
        (*parts)[1], plain_categories->ValueOf((*parts)[1]) + item);
  }
  std::optional<std::string> plain_index;
  if (plain_categories) {
    plain_index = header + before;
    for (const std::string& line : plain_categories->lines) {
      if (!plain_run.StillRunning()) {
        plain_index.reset();
        break;
      }
      *plain_index += "<h3>" + NameOf(line) + "</h3>\r\n<ul>\r\n" +
                      ValueOf(line) + "</ul>\r\n";
      plain_run.PumpMessages();
    }
    if (plain_index) *plain_index += after + footer;
  }

  Check(run.calls == plain_run.calls);
  Check(categories.has_value() == plain_categories.has_value());
  if (categories) {
    Check(categories->Count() == plain_categories->lines.size());
    for (std::size_t i = 0; i < categories->Count(); ++i) {
      Check(categories->LineAt(i) == plain_categories->lines[i]);
    }
  }
  Check(index == plain_index);

  // Any list composes as its lines say, those without "=" included.
  RecordingRun any_run(0);
  std::string any_index = header + before;
  for (const std::string& line : lines) {
    any_index += "<h3>" + NameOf(line) + "</h3>\r\n<ul>\r\n" + ValueOf(line) +
                 "</ul>\r\n";
  }
  any_index += after + footer;
  Check(ComposeIndex(entries, header, footer, before, after, any_run) ==
        any_index);
  return 0;
}
