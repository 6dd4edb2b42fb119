/*
 * Runs one build of the site in the current folder and reports how it ended. Run hands a
 * ConsoleHost to site::BuildSite, turns the host's end or a caught exception into a BuildOutcome,
 * flushes the log, and only then writes to standard error. ExitStatus maps the same outcome to the
 * process's exit status.
 */
#include "console/console_build.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "console/console_host.h"
#include "console/interrupts.h"
#include "console/log_writer.h"
#include "console/run_summary.h"
#include "site/build_site.h"
#include "site/error.h"

namespace console {
namespace {

constexpr char kProgram[] = "tarnwell-build";

void Report(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

// A stop's log line and what to do about it.
std::string StopReason(const site::RunEnd& end) {
  if (end.stop == site::RunEnd::Stop::kMissingFolder) {
    return end.reason + " (not a site folder? see --help)";
  }
  return end.reason + " (each category is a folder in input/; see --help)";
}

}  // namespace

std::string SiteFolderPath() {
  char folder[PATH_MAX];
  // When the folder's path cannot be had, "." stands for it, and IndexPagePath then gives a
  // relative path.
  if (getcwd(folder, sizeof folder) == nullptr) return ".";
  return folder;
}

std::string IndexPagePath() {
  const std::string page = "output/index.html";
  const std::string folder = SiteFolderPath();
  if (folder == ".") return page;
  // The root folder already ends in a slash: "/" gives "/output/index.html", while "/site" needs
  // one added.
  return folder + (folder == "/" ? "" : "/") + page;
}

ConsoleBuild::ConsoleBuild(LogWriter& log, bool quiet,
                           site::TimeSettings time_settings)
    : log_(log), quiet_(quiet), time_settings_(std::move(time_settings)) {}

watch::BuildOutcome ConsoleBuild::Run() {
  using End = watch::BuildOutcome::End;
  // A steady clock, so that setting the system's time during a build does not distort the seconds
  // shown.
  const auto started = std::chrono::steady_clock::now();
  // A quiet build gives the host no log. The callback uses `this`, which is fine because the host
  // lives only within this call.
  ConsoleHost host(quiet_ ? nullptr : &log_,
                   [this] { return site::TimeTextNow(time_settings_); });
  if (only_changes_) host.LogOnlyChanges();
  watch::BuildOutcome outcome;
  site::RunEnd end;
  host.Start();
  try {
    site::BuildSite(host);
    end = host.end();
    switch (end.kind) {
      case site::RunEnd::Kind::kCompleted:
        outcome.end = End::kCompleted;
        outcome.only_stylesheets = host.tally().only_stylesheets();
        break;
      case site::RunEnd::Kind::kStopped:
        outcome.end = End::kStopped;
        outcome.reason = end.reason;
        break;
      case site::RunEnd::Kind::kCancelled:
      case site::RunEnd::Kind::kFailed:
        outcome.end = End::kCancelled;
        break;
    }
  } catch (const site::Error& error) {
    // An exception replaces the whole outcome, so nothing set before it was thrown remains.
    outcome = {End::kFailed, site::ErrorLine(error)};
  } catch (const std::exception& error) {
    outcome = {End::kFailed, error.what()};
  }
  // The log comes before what is said about it.
  log_.Flush();
  // The member remembers the failure across runs, so a log that cannot be written is reported once
  // and not after each build. It does not change the outcome.
  if (!log_failed_ && log_.error() != 0) {
    log_failed_ = true;
    Report(std::string("cannot write the log: ") + std::strerror(log_.error()));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  switch (outcome.end) {
    case End::kCompleted:
      if (!quiet_) {
        Report(FormatSummary(host.tally(), seconds, IndexPagePath()));
      }
      break;
    case End::kStopped:
      // `end` is filled in here, since kStopped is only set after host.end() was read. Stops are
      // reported even when quiet.
      Report("stopped: " + StopReason(end));
      break;
    case End::kFailed:
      Report(outcome.reason);
      break;
    // Says nothing on standard error; the caller still learns of it from the outcome.
    case End::kCancelled:
      break;
  }
  return outcome;
}

int ExitStatus(watch::BuildOutcome::End end) {
  switch (end) {
    case watch::BuildOutcome::End::kCompleted:
      return 0;
    case watch::BuildOutcome::End::kStopped:
      return 1;
    case watch::BuildOutcome::End::kFailed:
      return 2;
    case watch::BuildOutcome::End::kCancelled:
      return kInterruptedStatus;
  }
  // Reached only with a value outside the enum, which counts as a failure.
  return 2;
}

}  // namespace console
