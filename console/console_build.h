#ifndef TARNWELL_CONSOLE_CONSOLE_BUILD_H_
#define TARNWELL_CONSOLE_CONSOLE_BUILD_H_

#include <string>

#include "site/time_text.h"
#include "watch/build_outcome.h"

namespace console {

class LogWriter;

// Builds the site in the working directory as tarnwell-build shows it: the
// log goes to the log writer, then one line goes to standard error: the
// summary of a completed run, the reason of a stop, or the error that ended
// the run. Quiet leaves out the log and the summary.
class ConsoleBuild {
 public:
  // Keeps `log`.
  ConsoleBuild(LogWriter& log, bool quiet, site::TimeSettings time_settings);

  // One build run; catches its errors.
  watch::BuildOutcome Run();

  // From the next run on, the log holds only what changes from build to
  // build: the pages rebuilt, warnings, a stop's reason (see
  // ConsoleHost::LogOnlyChanges). A watch's builds after its first use it.
  void LogOnlyChanges() { only_changes_ = true; }

  // Whether writing the log has failed for another reason than a closed
  // pipe; the first Run() that sees it says so on standard error.
  bool log_failed() const { return log_failed_; }

 private:
  LogWriter& log_;
  const bool quiet_;
  const site::TimeSettings time_settings_;
  bool log_failed_ = false;
  bool only_changes_ = false;
};

// The absolute path of the working directory: the site's folder.
std::string SiteFolderPath();

// The absolute path of the index page of the site in the working directory.
std::string IndexPagePath();

// The exit status for a run's end: 0 completed, 1 stopped, 2 failed, 130
// cancelled.
int ExitStatus(watch::BuildOutcome::End end);

}  // namespace console

#endif  // TARNWELL_CONSOLE_CONSOLE_BUILD_H_
