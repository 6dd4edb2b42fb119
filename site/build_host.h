#ifndef TARNWELL_SITE_BUILD_HOST_H_
#define TARNWELL_SITE_BUILD_HOST_H_

#include <string>

#include "site/run_control.h"

namespace site {

// The host's side of a build run: its log, its button, its cursor and its
// running flag. The window implements it, so does the console front end.
class BuildHost : public RunControl {
 public:
  virtual void ClearLog() = 0;
  virtual void AddLogLine(const std::string& text) = 0;
  virtual void ScrollLogToEnd() = 0;
  virtual void SetButtonCaption(const std::string& text) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // Clears the running flag.
  virtual void EndRun() = 0;
  // The current time of day as the log shows it.
  virtual std::string TimeText() = 0;
  // Told of a rebuilt page that has no <body>...</body>, which was written
  // as it stands, without the templates. The log says nothing of it.
  virtual void PageCopiedWhole(const std::string& /*source_path*/) {}
};

}  // namespace site

#endif  // TARNWELL_SITE_BUILD_HOST_H_
