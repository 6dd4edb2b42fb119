#ifndef TARNWELL_TESTS_SUPPORT_RECORDING_HOST_H_
#define TARNWELL_TESTS_SUPPORT_RECORDING_HOST_H_

#include <functional>
#include <string>
#include <vector>

#include "site/build_host.h"

namespace site {

// A BuildHost that records every call as one line ("AddLogLine No change for
// ./input/News/a.html", "PumpMessages", "SetBusyCursor 1") and keeps the log
// as the window would. It can clear its running flag on the Nth pump, as a
// cancel click would, or run any action there.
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

  // Clears the running flag inside pump number `n` (1-based).
  void CancelAtPump(int n);
  // Runs `action` inside pump number `n`.
  void OnPump(int n, std::function<void()> action);

  std::vector<std::string> calls_;
  std::vector<std::string> log_;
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
