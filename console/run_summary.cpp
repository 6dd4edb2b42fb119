#include "console/run_summary.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace console {
namespace {

constexpr std::string_view kRebuilt = "Adding/updating ";
constexpr std::string_view kUnchanged = "No change for ";
constexpr std::string_view kUntitled = "! No TITLE found in ";
constexpr std::string_view kPublishing = "Publishing ";
constexpr std::string_view kRemoving = "Removing ";

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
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
    ++rebuilt_;
    CountPage(line.substr(kRebuilt.size()));
  } else if (line.starts_with(kUnchanged)) {
    ++unchanged_;
    CountPage(line.substr(kUnchanged.size()));
  } else if (line.starts_with(kUntitled)) {
    ++untitled_;
  } else if (line.starts_with(kPublishing)) {
    ++assets_published_;
    if (IsStylesheet(line)) ++stylesheets_published_;
  } else if (line.starts_with(kRemoving)) {
    ++assets_removed_;
  }
}

void RunTally::CountPage(const std::string& path) {
  // The path is the input folder, the category and the page's file name;
  // neither of the last two holds a '/'.
  const std::string name = path.substr(path.rfind('/') + 1);
  // The index page is written after every page, over the file of the name
  // it has on the disk.
  if (name == "index.html") ++named_index_;
  if (!names_.Insert(name)) ++hidden_;
}

std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.2f", seconds);
  std::string text = console::Count(tally.pages(), "page", "pages") + ": " +
                     std::to_string(tally.rebuilt()) + " rebuilt, " +
                     std::to_string(tally.unchanged()) + " unchanged, " +
                     std::to_string(tally.untitled()) + " without a title, in " +
                     duration + " s; " + index_path;
  if (tally.hidden() > 0) {
    text += "; " + console::Count(tally.hidden(), "page", "pages") +
            " hidden by a page of the same name (see --check)";
  }
  if (tally.named_index() > 0) {
    text += "; " + console::Count(tally.named_index(), "page", "pages") +
            " named index.html replaced by the index page";
  }
  if (tally.assets_published() > 0 || tally.assets_removed() > 0) {
    text += "; static files: " + std::to_string(tally.assets_published()) +
            " published, " + std::to_string(tally.assets_removed()) +
            " removed";
  }
  return text;
}

}  // namespace console
