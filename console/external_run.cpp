/*
 * Runs the check of links to other sites and reports on it to `err`. ExternalLinkRun() asks
 * nothing itself: it returns the caller's choice together with a callable that does the work when
 * invoked. The callable fills in the options, lets CheckExternalLinks() add to the findings, and
 * passes the resulting counts to SumUp() for the closing lines.
 */
#include "console/external_run.h"

#include <unistd.h>

#include <ctime>
#include <string>

#include "external/external_check.h"
#include "external/link_cache.h"
#include "site/posix_file_system.h"

namespace console {
namespace {

constexpr char kProgram[] = "tarnwell-build";

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void SumUp(const external::ExternalSummary& summary, std::size_t addresses,
           std::FILE* err) {
  std::string line = std::string(kProgram) + ": links to other sites: " +
                     Count(addresses, "address", "addresses");
  // With nothing asked and nothing cached, the line says just "0 addresses" before any skipped
  // links.
  if (summary.asked > 0 || summary.cached > 0) {
    line += ", " + std::to_string(summary.asked) + " asked, " +
            std::to_string(summary.cached) + " answered from the cache";
  }
  if (summary.private_hosts > 0) {
    line += "; " + Count(summary.private_hosts, "link", "links") +
            " to private hosts not asked (include_private = true asks them)";
  }
  if (summary.excluded > 0) {
    line += "; " + Count(summary.excluded, "link", "links") +
            " left out by [check] exclude";
  }
  std::fprintf(err, "%s\n", line.c_str());
  if (!summary.cache_problem.empty()) {
    std::fprintf(err,
                 "%s: the answers could not be kept for the next check: %s\n",
                 kProgram, summary.cache_problem.c_str());
  }
}

}  // namespace

check::ExternalRun ExternalLinkRun(std::optional<bool> asked, bool quiet,
                                   std::FILE* err,
                                   const std::atomic<bool>& stop) {
  // The callable copies `quiet` and `err` but refers to `stop`, so the flag must outlive the
  // returned object, and `err` must still be open when it runs.
  return {
      asked, [=, &stop](const check::ExternalLinks& links,
                        std::vector<check::Finding>& findings) {
        external::ExternalCheckOptions options;
        options.user_agent = std::string("tarnwell-build/") + TARNWELL_VERSION +
                             " (link checker)";
        options.cache_path = external::CachePath();
        options.now = std::time(nullptr);
        const bool terminal = !quiet && isatty(fileno(err)) == 1;
        if (terminal) {
          // Each report returns to the line's start and erases it, so a shorter text leaves no
          // remains of a longer one. Without a newline, the flush is what makes it appear at once.
          options.progress = [err](const external::ExternalProgress& progress) {
            std::fprintf(err,
                         "\r\x1b[Klinks to other sites: %zu of %zu answered, "
                         "%s waiting, %zu with findings",
                         progress.answered, progress.total,
                         Count(progress.hosts_waiting, "host", "hosts").c_str(),
                         progress.findings);
            std::fflush(err);
          };
        }
        site::PosixFileSystem fs;
        const external::ExternalSummary summary =
            external::CheckExternalLinks(links, fs, options, stop, findings);
        // Clears the last progress report, so that the summary starts on an empty line.
        if (terminal) std::fputs("\r\x1b[K", err);
        // 3 asked and 2 cached give "5 addresses, 3 asked, 2 answered from the cache".
        if (!quiet) SumUp(summary, summary.asked + summary.cached, err);
        return !summary.stopped;
      }};
}

}  // namespace console
