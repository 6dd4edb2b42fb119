#ifndef TARNWELL_CONSOLE_CONSOLE_HOST_H_
#define TARNWELL_CONSOLE_CONSOLE_HOST_H_

#include <csignal>
#include <functional>
#include <string>

#include "console/run_summary.h"
#include "site/build_host.h"

namespace console {

class LogWriter;

// The builder's host on a terminal: every log line goes to the log writer
// (none when the log is not wanted) and every event to the run's tally;
// the button, the cursor and scrolling have nothing to show. An interrupt
// (see RequestCancel) acts like a cancel click: the running flag is cleared
// at the next pump and the run ends at its next check.
class ConsoleHost final : public site::BuildHost {
 public:
  // Keeps `log`, which may be null.
  ConsoleHost(LogWriter* log, std::function<std::string()> time_text);

  // Logs "Started work @ " and the time, as a click does before a run.
  void Start();
  // Leaves the run's routine lines out of the log: its start and end and
  // the pages it left unchanged. They are still counted.
  void LogOnlyChanges() { only_changes_ = true; }
  // How the run ended, once it has. An interrupt makes it a cancelled run
  // even when the builder had passed its last check: the user asked to
  // stop, and is told so.
  site::RunEnd end() const;
  const RunTally& tally() const { return tally_; }

  // Safe to call from a signal handler: only sets a flag. Returns whether a
  // cancel had been requested before.
  static bool RequestCancel();

  void ClearLog() override {}
  void AddLogLine(const std::string& text) override;
  void AddRoutineLogLine(const std::string& text) override;
  void ScrollLogToEnd() override {}
  void SetButtonCaption(const std::string&) override {}
  void SetBusyCursor(bool) override {}
  void PumpMessages() override;
  bool IsRunning() override { return running_; }
  void EndRun() override { running_ = false; }
  std::string TimeText() override { return time_text_(); }

  void PageRebuilt(const std::string& source_path, bool title_found,
                   bool body_found) override {
    tally_.PageRebuilt(source_path, title_found, body_found);
  }
  void PageUnchanged(const std::string& source_path) override {
    tally_.PageUnchanged(source_path);
  }
  void PageHidden(const std::string& source_path,
                  const std::string& by_source_path, bool rebuilt) override {
    tally_.PageHidden(source_path, by_source_path, rebuilt);
  }
  void PageReplacedByIndex(const std::string& source_path,
                           bool rebuilt) override {
    tally_.PageReplacedByIndex(source_path, rebuilt);
  }
  void PageRemoved(const std::string& name) override {
    tally_.PageRemoved(name);
  }
  void StaticFilePublished(const std::string& below) override {
    tally_.StaticFilePublished(below);
  }
  void StaticFileRemoved(const std::string& below) override {
    tally_.StaticFileRemoved(below);
  }
  void GeneratedFileWritten(site::GeneratedFile file, bool changed) override {
    tally_.GeneratedFileWritten(file, changed);
  }
  void RunEnded(const site::RunEnd& end) override;

 private:
  static volatile std::sig_atomic_t cancel_requested_;

  LogWriter* log_;
  bool only_changes_ = false;
  std::function<std::string()> time_text_;
  RunTally tally_;
  site::RunEnd end_{.kind = site::RunEnd::Kind::kCancelled};
  bool running_ = false;
  bool cancelled_ = false;
};

}  // namespace console

#endif  // TARNWELL_CONSOLE_CONSOLE_HOST_H_
