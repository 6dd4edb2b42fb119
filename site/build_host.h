#ifndef TARNWELL_SITE_BUILD_HOST_H_
#define TARNWELL_SITE_BUILD_HOST_H_

#include <string>

#include "site/build_status.h"
#include "site/run_control.h"

namespace site {

// The host's side of a build run: its log, its button, its cursor and its
// running flag, and the run's events (build_status.h). The window
// implements it, so does the console front end.
class BuildHost : public RunControl, public BuildStatus {
 public:
  virtual void ClearLog() = 0;
  virtual void AddLogLine(const std::string& text) = 0;
  // A line that is the same at every build that changes nothing (a page
  // left unchanged, the run's end): a host may leave it out of a log that
  // shows only changes. Logged as any other line by default.
  virtual void AddRoutineLogLine(const std::string& text) { AddLogLine(text); }
  virtual void ScrollLogToEnd() = 0;
  virtual void SetButtonCaption(const std::string& text) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // Clears the running flag.
  virtual void EndRun() = 0;
  // The current time of day as the log shows it.
  virtual std::string TimeText() = 0;
};

}  // namespace site

#endif  // TARNWELL_SITE_BUILD_HOST_H_
