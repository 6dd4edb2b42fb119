/*
 * Carries an interrupt from the signal handler to the running build: RequestCancel() only raises a
 * process-wide flag, and PumpMessages() later does the stopping and the logging, which a handler
 * must not do.
 */
#include "console/console_host.h"

#include <utility>

#include "console/log_writer.h"

namespace console {

// Shared by every host and never reset, so a host started after an interrupt is cancelled at its
// first pump.
volatile std::sig_atomic_t ConsoleHost::cancel_requested_ = 0;

ConsoleHost::ConsoleHost(LogWriter* log, std::function<std::string()> time_text)
    : log_(log), time_text_(std::move(time_text)) {}

void ConsoleHost::Start() {
  running_ = true;
  AddRoutineLogLine("Started work @ " + TimeText());
}

bool ConsoleHost::RequestCancel() {
  const bool before = cancel_requested_ != 0;
  cancel_requested_ = 1;
  return before;
}

void ConsoleHost::AddLogLine(const std::string& text) {
  if (log_ != nullptr) log_->WriteLine(text);
}

void ConsoleHost::AddRoutineLogLine(const std::string& text) {
  if (!only_changes_) AddLogLine(text);
}

site::RunEnd ConsoleHost::end() const {
  if (cancelled_) return {.kind = site::RunEnd::Kind::kCancelled};
  return end_;
}

void ConsoleHost::RunEnded(const site::RunEnd& end) {
  end_ = end;
  tally_.RunEnded(end);
}

void ConsoleHost::PumpMessages() {
  // Interrupts are the console's clicks: the first one while running
  // cancels.
  if (cancel_requested_ && running_) {
    // Also keeps later pumps from logging again, since the request flag stays set.
    running_ = false;
    cancelled_ = true;
    AddLogLine("Hit Cancel: Stopping.");
  }
}

}  // namespace console
