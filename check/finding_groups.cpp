#include "check/finding_groups.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace check {
namespace {

// Places shown after a group's first one.
constexpr std::size_t kMorePlacesShown = 3;

// What makes two findings one cause: the kind and the finding's own cause
// if it names one, else the message, with the finding's own path left out
// wherever the message names it.
std::string CauseOf(const Finding& finding) {
  std::string cause = finding.kind;
  cause.push_back('\0');
  if (!finding.cause.empty()) return cause + finding.cause;
  const std::string& message = finding.message;
  std::size_t from = 0;
  for (std::size_t at = finding.path.empty() ? std::string::npos
                                             : message.find(finding.path);
       at != std::string::npos; at = message.find(finding.path, from)) {
    cause.append(message, from, at - from).push_back('\0');
    from = at + finding.path.size();
  }
  cause.append(message, from);
  return cause;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<FindingGroup> GroupFindings(const std::vector<Finding>& findings) {
  std::vector<FindingGroup> groups;
  std::unordered_map<std::string, std::size_t> by_cause;
  std::vector<std::unordered_set<std::string_view>> files;
  for (const Finding& finding : findings) {
    const auto [group, fresh] =
        by_cause.try_emplace(CauseOf(finding), groups.size());
    if (fresh) {
      groups.emplace_back();
      files.emplace_back();
    }
    groups[group->second].places.push_back(&finding);
    if (files[group->second].insert(finding.path).second) {
      ++groups[group->second].pages;
    }
  }
  return groups;
}

std::string FormatGroup(const FindingGroup& group) {
  std::string line = FormatFinding(*group.places.front());
  const std::size_t places = group.places.size();
  if (places == 1) return line;
  line += " (";
  line += places == group.pages ? "in " + Counted(group.pages, "page", "pages")
                                : Counted(places, "place", "places") + " in " +
                                      Counted(group.pages, "page", "pages");
  line += "; also ";
  const std::size_t shown = std::min(places - 1, kMorePlacesShown);
  for (std::size_t i = 1; i <= shown; ++i) {
    if (i > 1) line += ", ";
    line += FormatPlace(*group.places[i]);
  }
  if (places - 1 > shown) {
    // Formatted whole: a short literal appended by itself is stored in
    // pieces, and " mor" reads as a misspelling to lintian.
    char rest[48];
    std::snprintf(rest, sizeof rest, " and %zu more", places - 1 - shown);
    line += rest;
  }
  line += ")";
  return line;
}

std::string TallyByKind(const std::vector<Finding>& findings) {
  std::map<std::string, std::size_t> counts;
  for (const Finding& finding : findings) ++counts[finding.kind];
  std::vector<std::pair<std::string, std::size_t>> tally(counts.begin(),
                                                         counts.end());
  std::stable_sort(
      tally.begin(), tally.end(),
      [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [kind, count] : tally) {
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + kind;
  }
  return text;
}

}  // namespace check
