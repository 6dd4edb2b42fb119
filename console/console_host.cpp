#include "console/console_host.h"

#include <utility>

namespace console {

volatile std::sig_atomic_t ConsoleHost::cancel_requested_ = 0;

ConsoleHost::ConsoleHost(std::FILE* out,
                         std::function<std::string()> time_text)
    : out_(out), time_text_(std::move(time_text)) {}

void ConsoleHost::Start() {
  running_ = true;
  AddLogLine("Started work @ " + TimeText());
}

RunEnd ConsoleHost::end() const {
  if (cancelled_) return RunEnd::kCancelled;
  return finished_ ? RunEnd::kCompleted : RunEnd::kStopped;
}

void ConsoleHost::RequestCancel() { cancel_requested_ = 1; }

void ConsoleHost::AddLogLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
  // A completed run ends with this line; a run stopped at a precondition
  // ends the run without it.
  finished_ = text.starts_with("Finished work @ ");
}

void ConsoleHost::PumpMessages() {
  // Interrupts are the console's clicks: the first one while running
  // cancels, later ones find the run already stopping and change nothing.
  if (cancel_requested_ && running_) {
    running_ = false;
    cancelled_ = true;
    AddLogLine("Hit Cancel: Stopping.");
  }
}

}  // namespace console
