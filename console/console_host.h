#ifndef TARNWELL_CONSOLE_CONSOLE_HOST_H_
#define TARNWELL_CONSOLE_CONSOLE_HOST_H_

#include <csignal>
#include <functional>
#include <string>

#include "console/run_summary.h"
#include "site/build_host.h"

namespace console {

class LogWriter;

// How a run ended, as the exit status reports it.
enum class RunEnd { kCompleted, kStopped, kCancelled };

// The builder's host on a terminal: every log line goes to the log writer
// (none when the log is not wanted) and is counted for the run's summary;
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
  RunEnd end() const;
  RunTally& tally() { return tally_; }
  // The run's last log line: a stopped run's reason.
  const std::string& last_line() const { return last_line_; }

  // Safe to call from a signal handler: only sets a flag. Returns whether a
  // cancel had been requested before.
  static bool RequestCancel();

  void ClearLog() override {}
  void AddLogLine(const std::string& text) override;
  void ScrollLogToEnd() override {}
  void SetButtonCaption(const std::string&) override {}
  void SetBusyCursor(bool) override {}
  void PumpMessages() override;
  bool IsRunning() override { return running_; }
  void EndRun() override { running_ = false; }
  std::string TimeText() override { return time_text_(); }
  void PageCopiedWhole(const std::string&) override {
    tally_.CountCopiedWhole();
  }

 private:
  static volatile std::sig_atomic_t cancel_requested_;

  LogWriter* log_;
  bool only_changes_ = false;
  std::function<std::string()> time_text_;
  RunTally tally_;
  std::string last_line_;
  bool running_ = false;
  bool cancelled_ = false;
};

}  // namespace console

#endif  // TARNWELL_CONSOLE_CONSOLE_HOST_H_
