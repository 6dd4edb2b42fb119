#ifndef TARNWELL_TESTS_SUPPORT_RECORDING_HOST_H_
#define TARNWELL_TESTS_SUPPORT_RECORDING_HOST_H_

#include <functional>
#include <string>
#include <vector>

#include "site/build_host.h"

namespace site {

// A BuildHost that records every call as one line ("AddLogLine No change for
// ./input/News/a.html", "PumpMessages", "SetBusyCursor 1") and keeps the log
// as the window would; the run's events go to `events_`, one line each
// ("PageRebuilt ./input/News/a.html", "GeneratedFileWritten index changed",
// "RunEnded completed"). It can clear its running flag on the Nth pump, as
// a cancel click would, or run any action there.
class RecordingHost : public BuildHost {
 public:
  RecordingHost();

  void ClearLog() override;
  void AddLogLine(const std::string& text) override;
  void ScrollLogToEnd() override;
  void SetButtonCaption(const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void PumpMessages() override;
  bool IsRunning() override;
  void EndRun() override;
  std::string TimeText() override;

  void PageRebuilt(const std::string& source_path, bool title_found,
                   bool body_found) override;
  void PageUnchanged(const std::string& source_path) override;
  void PageHidden(const std::string& source_path,
                  const std::string& by_source_path, bool rebuilt) override;
  void PageReplacedByIndex(const std::string& source_path,
                           bool rebuilt) override;
  void PageRemoved(const std::string& name) override;
  void StaticFilePublished(const std::string& below) override;
  void StaticFileRemoved(const std::string& below) override;
  void GeneratedFileWritten(GeneratedFile file, bool changed) override;
  void RunEnded(const RunEnd& end) override;

  // Clears the running flag inside pump number `n` (1-based).
  void CancelAtPump(int n);
  // Runs `action` inside pump number `n`.
  void OnPump(int n, std::function<void()> action);

  std::vector<std::string> calls_;
  std::vector<std::string> log_;
  std::vector<std::string> events_;
  RunEnd end_{.kind = RunEnd::Kind::kCancelled};
  bool ended_ = false;
  bool running_ = true;
  int pumps_ = 0;
  std::string caption_ = "Cancel";
  bool busy_ = false;
  std::string time_text_ = "10:00:00";

 private:
  std::vector<std::pair<int, std::function<void()>>> pump_actions_;
};

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_RECORDING_HOST_H_
