/*
 * Runs the site check and turns its result into printed lines and an exit status. CheckSite's
 * findings may first be extended by the external link check; they then go to `out`, while the
 * flat-layout notice, the tally and errors go to `err`. Printing starts only after both checks are
 * over, so an exception in either leaves an error line and no findings.
 */
#include "check/check_command.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "check/finding_groups.h"
#include "check/finding_json.h"
#include "site/error.h"

namespace check {
namespace {

constexpr char kProgram[] = "tarnwell-build";

// Prints `findings` to `out` as `layout` says; returns whether some line
// stands for several findings.
bool PrintFindings(const std::vector<Finding>& findings, FindingLayout layout,
                   std::FILE* out) {
  auto print = [out](std::string line) {
    line.push_back('\n');
    // The result is not tested here: a failed write sets the stream's error flag, which
    // RunCheckCommand reads after its flush.
    std::fwrite(line.data(), 1, line.size(), out);
  };
  bool grouped = false;
  switch (layout) {
    case FindingLayout::kGrouped:
      for (const FindingGroup& group : GroupFindings(findings)) {
        print(FormatGroup(group));
        // Groups of one place each leave this false, so the tally then has no hint about --all.
        grouped = grouped || group.places.size() > 1;
      }
      break;
    case FindingLayout::kEach:
      for (const Finding& finding : findings) print(FormatFinding(finding));
      break;
    case FindingLayout::kJson:
      for (const Finding& finding : findings) print(FindingJson(finding));
      break;
  }
  return grouped;
}

// Said once before the findings: how many of the links break only because
// the flat layout puts every page at the top of output/.
void SayWhatTheFlatOutputBreaks(const std::vector<Finding>& findings,
                                std::FILE* err) {
  std::size_t links = 0;
  std::unordered_set<std::string> pages;
  for (const Finding& finding : findings) {
    if (!finding.broken_by_flat_output) continue;
    ++links;
    // The set counts a page once: three such links in one page and one in another give "4 links in
    // 2 pages".
    pages.insert(finding.path);
  }
  if (links == 0) return;
  std::fprintf(err,
               "%s: %zu link%s in %zu page%s break%s only because the output "
               "is flat (every page at the top of output/); the folders "
               "layout ([build] layout = \"folders\" in tarnwell.toml) keeps "
               "%s working\n",
               kProgram, links, links == 1 ? "" : "s", pages.size(),
               pages.size() == 1 ? "" : "s", links == 1 ? "s" : "",
               links == 1 ? "it" : "them");
}

}  // namespace

int RunCheckCommand(site::FileSystem& fs, std::FILE* out, std::FILE* err,
                    bool quiet, FileSystemOpener open, FindingLayout layout,
                    const ExternalRun* external) {
  std::vector<Finding> findings;
  bool stopped = false;
  try {
    ExternalLinks links;
    if (external != nullptr) links.asked = external->asked;
    // CheckSite also fills `links` with the site's settings, so Wanted() can be asked only after
    // it returns.
    findings = CheckSite(fs, std::move(open), external ? &links : nullptr);
    if (external != nullptr && links.Wanted()) {
      stopped = !external->check(links, findings);
      // CheckSite left out the skipped kinds and sorted before the external check added its
      // findings, so both steps are repeated for the joined list.
      std::erase_if(findings, [&](const Finding& finding) {
        return std::find(links.skipped.begin(), links.skipped.end(),
                         finding.kind) != links.skipped.end();
      });
      SortFindings(findings);
    }
  } catch (const site::Error& error) {
    std::fprintf(err, "%s: %s\n", kProgram, site::ErrorLine(error).c_str());
    return kCheckFailed;
  } catch (const std::exception& error) {
    std::fprintf(err, "%s: %s\n", kProgram, error.what());
    return kCheckFailed;
  }
  if (!quiet) {
    SayWhatTheFlatOutputBreaks(findings, err);
    std::fflush(err);
  }
  const bool grouped = PrintFindings(findings, layout, out);
  // The flush brings out errors still hidden by buffering; ferror catches a write that failed
  // earlier, even if this flush succeeds.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "%s: cannot write the findings\n", kProgram);
    return kCheckFailed;
  }
  // The findings are what was asked for; quiet leaves out only their tally.
  if (!quiet) {
    std::string tally = std::to_string(findings.size()) +
                        (findings.size() == 1 ? " finding" : " findings");
    if (!findings.empty()) tally += ": " + TallyByKind(findings);
    if (grouped) tally += " (like findings grouped; --all lists each)";
    std::fprintf(err, "%s: %s\n", kProgram, tally.c_str());
  }
  // Comes before the findings are weighed, so an interrupted run returns 130 whether or not it
  // found something.
  if (stopped) return kCheckStopped;
  const bool counted =
      std::any_of(findings.begin(), findings.end(),
                  [](const Finding& f) { return f.kind != "unverified"; });
  return counted ? kFindings : kNoFindings;
}

}  // namespace check
