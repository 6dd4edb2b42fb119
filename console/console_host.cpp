#include "console/console_host.h"

#include <utility>

#include "console/log_writer.h"

namespace console {

namespace {

// A line that says nothing new about the site when it is the same at every
// build: where a build starts and ends, and each page it leaves alone.
bool IsRoutine(const std::string& line) {
  return line.starts_with("No change for ") ||
         line.starts_with("Started work @ ") ||
         line.starts_with("Finished work @ ");
}

}  // namespace

volatile std::sig_atomic_t ConsoleHost::cancel_requested_ = 0;

ConsoleHost::ConsoleHost(LogWriter* log, std::function<std::string()> time_text)
    : log_(log), time_text_(std::move(time_text)) {}

void ConsoleHost::Start() {
  running_ = true;
  AddLogLine("Started work @ " + TimeText());
}

RunEnd ConsoleHost::end() const {
  if (cancelled_) return RunEnd::kCancelled;
  // A completed run ends with this line; a run stopped at a precondition
  // ends the run without it.
  return last_line_.starts_with("Finished work @ ") ? RunEnd::kCompleted
                                                     : RunEnd::kStopped;
}

bool ConsoleHost::RequestCancel() {
  const bool before = cancel_requested_ != 0;
  cancel_requested_ = 1;
  return before;
}

void ConsoleHost::AddLogLine(const std::string& text) {
  if (log_ != nullptr && !(only_changes_ && IsRoutine(text))) {
    log_->WriteLine(text);
  }
  tally_.Count(text);
  last_line_ = text;
}

void ConsoleHost::PumpMessages() {
  // Interrupts are the console's clicks: the first one while running
  // cancels.
  if (cancel_requested_ && running_) {
    running_ = false;
    cancelled_ = true;
    AddLogLine("Hit Cancel: Stopping.");
  }
}

}  // namespace console
