#ifndef TARNWELL_SITE_RUN_CONTROL_H_
#define TARNWELL_SITE_RUN_CONTROL_H_

namespace site {

// What long work needs of its host to stay responsive and cancellable.
class RunControl {
 public:
  RunControl() = default;
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;
  virtual ~RunControl() = default;

  // Handles every pending user-interface event; may run a click nested.
  virtual void PumpMessages() = 0;
  // Reads the running flag.
  virtual bool IsRunning() = 0;

  // A cancellation check: pump, then read the flag.
  bool StillRunning() {
    PumpMessages();
    return IsRunning();
  }
};

}  // namespace site

#endif  // TARNWELL_SITE_RUN_CONTROL_H_
