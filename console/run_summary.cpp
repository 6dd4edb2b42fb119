/*
 * Counts the events of one build in a RunTally and writes the counts out as one summary line. A
 * page is first counted as rebuilt or unchanged, and PageHidden may then move it, so that event
 * has to follow the other. The counts of untitled pages and of pages without a source arrive only
 * with RunEnded, which must come before FormatSummary.
 */
#include "console/run_summary.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace console {
namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A source path ("./input/News/a.html") as --check shows it.
std::string Shown(std::string_view path) {
  // Only a leading "./" is dropped; other paths stay as they are.
  return std::string(path.starts_with("./") ? path.substr(2) : path);
}

bool IsStylesheet(std::string_view path) {
  constexpr std::string_view kCss = ".css";
  if (path.size() < kCss.size()) return false;
  const std::string_view end = path.substr(path.size() - kCss.size());
  for (std::size_t i = 0; i < kCss.size(); ++i) {
    // tolower is undefined for a negative char, hence the cast. Upper case counts too: "Main.CSS"
    // is a stylesheet.
    if (std::tolower(static_cast<unsigned char>(end[i])) != kCss[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A page without a title is counted by the run's end, among all the pages
// the index lists.
void RunTally::PageRebuilt(const std::string&, bool, bool body_found) {
  ++rebuilt_;
  if (!body_found) ++copied_whole_;
  other_change_ = true;
}

void RunTally::PageUnchanged(const std::string&) { ++unchanged_; }

void RunTally::PageHidden(const std::string& source_path,
                          const std::string& by_source_path, bool rebuilt) {
  // Takes back the count the page already had, so the sum in pages() stays right: 2 rebuilt become
  // 1 rebuilt and 1 hidden.
  --(rebuilt ? rebuilt_ : unchanged_);
  ++hidden_;
  if (hidden_example_.empty()) {
    hidden_example_ = Shown(source_path) + " by " + Shown(by_source_path);
  }
}

void RunTally::PageReplacedByIndex(const std::string&, bool rebuilt) {
  // Nothing is taken back here, unlike for a hidden page, so such a page must not have been
  // counted before.
  ++named_index_;
  if (rebuilt) other_change_ = true;
}

void RunTally::PageRemoved(const std::string&) {
  ++pages_removed_;
  other_change_ = true;
}

void RunTally::StaticFilePublished(const std::string& below) {
  ++assets_published_;
  if (IsStylesheet(below)) {
    // only_stylesheets compares this count with assets_published_, so both have to grow for a
    // stylesheet.
    ++stylesheets_published_;
  } else {
    other_change_ = true;
  }
}

void RunTally::StaticFileRemoved(const std::string&) {
  ++assets_removed_;
  // Set for a removed stylesheet as well.
  other_change_ = true;
}

void RunTally::GeneratedFileWritten(site::GeneratedFile, bool changed) {
  if (changed) other_change_ = true;
}

void RunTally::RunEnded(const site::RunEnd& end) {
  without_source_ = end.listed_without_source;
  untitled_ = static_cast<int>(end.listed_untitled);
}

std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.2f", seconds);
  std::string text = Count(tally.pages(), "page", "pages") + ": " +
                     std::to_string(tally.rebuilt()) + " rebuilt, " +
                     std::to_string(tally.unchanged()) + " unchanged, " +
                     std::to_string(tally.untitled()) +
                     " without a title, in " + duration + " s; " + index_path;
  if (tally.hidden() > 0) {
    text += "; " + Count(tally.hidden(), "page", "pages") +
            " hidden by a page of the same name (";
    if (!tally.hidden_example().empty()) {
      // With two hidden pages this reads "input/a.html by input/b.html, ...; see --check)".
      text += tally.hidden_example() + (tally.hidden() > 1 ? ", ...; " : "; ");
    }
    text += "see --check)";
  }
  if (tally.named_index() > 0) {
    text += "; " + Count(tally.named_index(), "page", "pages") +
            " named index.html replaced by the index page";
  }
  if (tally.without_source() > 0) {
    text += "; " + Count(tally.without_source(), "page", "pages") +
            " on the index whose source is gone (delete its output page, or "
            "build with --rebuild; see --check)";
  }
  if (tally.copied_whole() > 0) {
    text += "; " + Count(tally.copied_whole(), "page", "pages") +
            " without <body> copied without the templates (see --check)";
  }
  if (tally.pages_removed() > 0) {
    text += "; " + Count(tally.pages_removed(), "page", "pages") +
            " removed from output/";
  }
  // Either count brings in the whole clause, so one of them may read 0.
  if (tally.assets_published() > 0 || tally.assets_removed() > 0) {
    text += "; static files: " + std::to_string(tally.assets_published()) +
            " published, " + std::to_string(tally.assets_removed()) +
            " removed";
  }
  return text;
}

}  // namespace console
