/*
 * Keeps what a build tells its host as plain text lines that a test can compare: calls to the
 * window go to `calls_`, the run's page, file and end events to `events_`. Calls that change the
 * window also update its state (`log_`, `caption_`, `busy_`, `running_`), so a test can check
 * either the sequence or the result. A test steps into a run through PumpMessages, which counts
 * its calls and runs the actions registered for that count, so an action must be registered before
 * its pump comes.
 */
#include "tests/support/recording_host.h"

#include <utility>

namespace site {

RecordingHost::RecordingHost() = default;

// Only `log_` is emptied; `calls_` still holds the lines added before the clearing.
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
  // Raised before the comparison, so the first call is pump 1.
  ++pumps_;
  // Actions due at one pump run in the order they were registered. An action must not register
  // another one: growing the vector would invalidate this loop.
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
  // Sets the flag directly, so no "EndRun" line appears in `calls_`; the build learns of it when
  // it next asks IsRunning.
  OnPump(n, [this] { running_ = false; });
}

void RecordingHost::OnPump(int n, std::function<void()> action) {
  pump_actions_.emplace_back(n, std::move(action));
}

void RecordingHost::PageRebuilt(const std::string& source_path,
                                bool title_found, bool body_found) {
  // A page with neither part found reads "PageRebuilt ./input/News/a.html untitled whole".
  events_.push_back("PageRebuilt " + source_path +
                    (title_found ? "" : " untitled") +
                    (body_found ? "" : " whole"));
}

void RecordingHost::PageUnchanged(const std::string& source_path) {
  events_.push_back("PageUnchanged " + source_path);
}

void RecordingHost::PageHidden(const std::string& source_path,
                               const std::string& by_source_path,
                               bool rebuilt) {
  events_.push_back("PageHidden " + source_path + " by " + by_source_path +
                    (rebuilt ? " rebuilt" : ""));
}

void RecordingHost::PageReplacedByIndex(const std::string& source_path,
                                        bool rebuilt) {
  events_.push_back("PageReplacedByIndex " + source_path +
                    (rebuilt ? " rebuilt" : ""));
}

void RecordingHost::PageRemoved(const std::string& name) {
  events_.push_back("PageRemoved " + name);
}

void RecordingHost::StaticFilePublished(const std::string& below) {
  events_.push_back("StaticFilePublished " + below);
}

void RecordingHost::StaticFileRemoved(const std::string& below) {
  events_.push_back("StaticFileRemoved " + below);
}

void RecordingHost::GeneratedFileWritten(GeneratedFile file, bool changed) {
  // Indexed by the enumerator's value, so the names must stay in the order of GeneratedFile.
  const char* names[] = {"index", "sitemap", "feed"};
  events_.push_back(std::string("GeneratedFileWritten ") +
                    names[static_cast<int>(file)] +
                    (changed ? " changed" : " same"));
}

void RecordingHost::RunEnded(const RunEnd& end) {
  const char* kinds[] = {"completed", "cancelled", "stopped", "failed"};
  std::string text =
      std::string("RunEnded ") + kinds[static_cast<int>(end.kind)];
  if (!end.reason.empty()) text += ": " + end.reason;
  events_.push_back(text);
  // `end_` holds a cancelled end from the start, so only `ended_` tells whether a run really
  // reported one.
  end_ = end;
  ended_ = true;
}

}  // namespace site
