#include "check/check_command.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "check/check_site.h"
#include "check/finding.h"
#include "site/error.h"

namespace check {
namespace {

constexpr char kProgram[] = "tarnwell-build";

}  // namespace

int RunCheckCommand(site::FileSystem& fs, std::FILE* out, std::FILE* err,
                    bool quiet, FileSystemOpener open) {
  std::vector<Finding> findings;
  try {
    findings = CheckSite(fs, std::move(open));
  } catch (const site::Error& error) {
    std::fprintf(err, "%s: %s\n", kProgram, site::ErrorLine(error).c_str());
    return kCheckFailed;
  } catch (const std::exception& error) {
    std::fprintf(err, "%s: %s\n", kProgram, error.what());
    return kCheckFailed;
  }
  for (const Finding& finding : findings) {
    const std::string line = FormatFinding(finding) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "%s: cannot write the findings\n", kProgram);
    return kCheckFailed;
  }
  // The findings are what was asked for; quiet leaves out only their count.
  if (!quiet) {
    std::fprintf(err, "%s: %zu finding%s\n", kProgram, findings.size(),
                 findings.size() == 1 ? "" : "s");
  }
  return findings.empty() ? kNoFindings : kFindings;
}

}  // namespace check
