#include "console/run_summary.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "site/name_value_list.h"

namespace console {
namespace {

constexpr std::string_view kRebuilt = "Adding/updating ";
constexpr std::string_view kUnchanged = "No change for ";
constexpr std::string_view kUntitled = "! No TITLE found in ";
constexpr std::string_view kIndexPage = "index.html";
constexpr std::string_view kPublishing = "Publishing ";
constexpr std::string_view kRemoving = "Removing ";

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A log path ("./input/News/a.html") as --check shows it.
std::string Shown(std::string_view path) {
  return std::string(path.starts_with("./") ? path.substr(2) : path);
}

// The page's file name and category: the path is the input folder, the
// category and the file name, and neither of the last two holds a '/'.
std::string_view NameOf(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}
std::string_view CategoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t before = path.rfind('/', slash - 1);
  return path.substr(before + 1, slash - before - 1);
}

bool IsStylesheet(std::string_view path) {
  constexpr std::string_view kCss = ".css";
  if (path.size() < kCss.size()) return false;
  const std::string_view end = path.substr(path.size() - kCss.size());
  for (std::size_t i = 0; i < kCss.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != kCss[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

void RunTally::Count(const std::string& line) {
  if (line.starts_with(kRebuilt)) {
    CountPage(line.substr(kRebuilt.size()), State::kRebuilt);
  } else if (line.starts_with(kUnchanged)) {
    CountPage(line.substr(kUnchanged.size()), State::kUnchanged);
  } else if (line.starts_with(kUntitled)) {
    ++untitled_;
  } else if (line.starts_with(kPublishing)) {
    ++assets_published_;
    if (IsStylesheet(line)) ++stylesheets_published_;
  } else if (line.starts_with(kRemoving)) {
    ++assets_removed_;
  }
}

void RunTally::CountPage(const std::string& path, State state) {
  const bool rebuilt = state == State::kRebuilt;
  const std::string_view name = NameOf(path);
  // The index page is written after every page, over the file of the name
  // it has on the disk.
  if (name == kIndexPage) {
    state = State::kNamedIndex;
  } else if (!names_.Insert(name)) {
    state = State::kHidden;
  }
  pages_.push_back({static_cast<std::uint32_t>(paths_.size()), state, rebuilt});
  paths_.append(path).push_back('\0');
  ++counts_[static_cast<int>(state)];
}

std::string RunTally::PathOf(const Page& page) const {
  return std::string(paths_.c_str() + page.path_at);
}

void RunTally::Move(Page& page, State state) {
  --counts_[static_cast<int>(page.state)];
  page.state = state;
  ++counts_[static_cast<int>(state)];
}

void RunTally::Settle(const site::NameValueList& reg) {
  for (std::size_t i = 0; i < reg.Count(); ++i) {
    const std::string name = reg.NameAt(i);
    if (!name.empty() && !names_.Contains(name)) ++without_source_;
  }
  if (hidden() == 0) return;
  // The pages of each name that pages share, in the order found.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_name;
  for (std::uint32_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].state == State::kNamedIndex) continue;
    by_name[site::FoldName(NameOf(PathOf(pages_[i])))].push_back(i);
  }
  std::uint32_t first_hidden = static_cast<std::uint32_t>(pages_.size());
  std::uint32_t kept_for_first = 0;
  for (const auto& [folded, group] : by_name) {
    if (group.size() < 2) continue;
    // The last page rebuilt was written last.
    std::size_t kept = group.size();
    for (std::size_t k = 0; k < group.size(); ++k) {
      if (pages_[group[k]].rebuilt) kept = k;
    }
    if (kept == group.size()) {
      kept = 0;
      if (const auto line = reg.PositionOf(folded)) {
        const std::string stored = reg.NameAt(*line);
        const std::string value = reg.ValueAt(*line);
        for (std::size_t k = 0; k < group.size(); ++k) {
          const std::string path = PathOf(pages_[group[k]]);
          if (NameOf(path) == stored &&
              value.starts_with(std::string(CategoryOf(path)) + "#")) {
            kept = k;
            break;
          }
        }
      }
    }
    for (std::size_t k = 0; k < group.size(); ++k) {
      Page& page = pages_[group[k]];
      if (k == kept) {
        Move(page, page.rebuilt ? State::kRebuilt : State::kUnchanged);
      } else {
        Move(page, State::kHidden);
        if (group[k] < first_hidden) {
          first_hidden = group[k];
          kept_for_first = group[kept];
        }
      }
    }
  }
  if (first_hidden < pages_.size()) {
    hidden_example_ = Shown(PathOf(pages_[first_hidden])) + " by " +
                      Shown(PathOf(pages_[kept_for_first]));
  }
}

std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.2f", seconds);
  std::string text = console::Count(tally.pages(), "page", "pages") + ": " +
                     std::to_string(tally.rebuilt()) + " rebuilt, " +
                     std::to_string(tally.unchanged()) + " unchanged, " +
                     std::to_string(tally.untitled()) +
                     " without a title, in " + duration + " s; " + index_path;
  if (tally.hidden() > 0) {
    text += "; " + console::Count(tally.hidden(), "page", "pages") +
            " hidden by a page of the same name (";
    if (!tally.hidden_example().empty()) {
      text += tally.hidden_example() + (tally.hidden() > 1 ? ", ...; " : "; ");
    }
    text += "see --check)";
  }
  if (tally.named_index() > 0) {
    text += "; " + console::Count(tally.named_index(), "page", "pages") +
            " named index.html replaced by the index page";
  }
  if (tally.without_source() > 0) {
    text += "; " + console::Count(tally.without_source(), "page", "pages") +
            " on the index whose source is gone (see --check)";
  }
  if (tally.copied_whole() > 0) {
    text += "; " + console::Count(tally.copied_whole(), "page", "pages") +
            " without <body> copied without the templates (see --check)";
  }
  if (tally.assets_published() > 0 || tally.assets_removed() > 0) {
    text += "; static files: " + std::to_string(tally.assets_published()) +
            " published, " + std::to_string(tally.assets_removed()) +
            " removed";
  }
  return text;
}

}  // namespace console
