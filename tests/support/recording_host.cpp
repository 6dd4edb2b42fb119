#include "tests/support/recording_host.h"

#include <utility>

namespace site {

RecordingHost::RecordingHost() = default;

void RecordingHost::ClearLog() {
  calls_.push_back("ClearLog");
  log_.clear();
}

void RecordingHost::AddLogLine(const std::string& text) {
  calls_.push_back("AddLogLine " + text);
  log_.push_back(text);
}

void RecordingHost::ScrollLogToEnd() { calls_.push_back("ScrollLogToEnd"); }

void RecordingHost::SetButtonCaption(const std::string& text) {
  calls_.push_back("SetButtonCaption " + text);
  caption_ = text;
}

void RecordingHost::SetBusyCursor(bool busy) {
  calls_.push_back(busy ? "SetBusyCursor 1" : "SetBusyCursor 0");
  busy_ = busy;
}

void RecordingHost::PumpMessages() {
  calls_.push_back("PumpMessages");
  ++pumps_;
  for (auto& [pump, action] : pump_actions_) {
    if (pump == pumps_) action();
  }
}

bool RecordingHost::IsRunning() {
  calls_.push_back("IsRunning");
  return running_;
}

void RecordingHost::EndRun() {
  calls_.push_back("EndRun");
  running_ = false;
}

std::string RecordingHost::TimeText() {
  calls_.push_back("TimeText");
  return time_text_;
}

void RecordingHost::CancelAtPump(int n) {
  OnPump(n, [this] { running_ = false; });
}

void RecordingHost::OnPump(int n, std::function<void()> action) {
  pump_actions_.emplace_back(n, std::move(action));
}

}  // namespace site
