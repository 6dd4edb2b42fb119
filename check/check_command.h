#ifndef TARNWELL_CHECK_CHECK_COMMAND_H_
#define TARNWELL_CHECK_CHECK_COMMAND_H_

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "check/check_site.h"

namespace site {
class FileSystem;
}

namespace check {

// Exit statuses of tarnwell-build --check.
inline constexpr int kNoFindings = 0;
inline constexpr int kFindings = 1;
inline constexpr int kCheckFailed = 2;
inline constexpr int kCheckStopped = 130;  // interrupted

// How the findings are printed.
enum class FindingLayout {
  kGrouped,  // one line per group of like findings (FormatGroup)
  kEach,     // one line per finding (FormatFinding)
  kJson,     // one JSON object per line and finding (FindingJson)
};

// tarnwell-build --check: checks the site in the working directory through
// `fs` and prints the findings to `out` as `layout` says, then their count
// and a tally by kind on `err` ("tarnwell-build: 3 findings: 2 link,
// 1 title"); `quiet` leaves out the count and tally. An error
// that stops the check goes to `err`, as the build reports its errors
// ("tarnwell-build: File not found: ./templates/footer.html"). Returns
// kNoFindings, kFindings, or kCheckFailed for an error or a failed write.
// `open` is CheckSite's.
//
// `external`, if given, checks the links to other web sites, when `asked`
// (unset: tarnwell.toml) wants them: `check` adds its findings and returns
// false when it was stopped before the end, and the command then prints
// what was found and returns kCheckStopped. Findings of the kind
// "unverified" (a host that would not say) are printed but alone return
// kNoFindings.
struct ExternalRun {
  std::optional<bool> asked;
  std::function<bool(const ExternalLinks&, std::vector<Finding>&)> check;
};
int RunCheckCommand(site::FileSystem& fs, std::FILE* out, std::FILE* err,
                    bool quiet, FileSystemOpener open = nullptr,
                    FindingLayout layout = FindingLayout::kGrouped,
                    const ExternalRun* external = nullptr);

}  // namespace check

#endif  // TARNWELL_CHECK_CHECK_COMMAND_H_
