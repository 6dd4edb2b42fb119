#ifndef TARNWELL_WATCH_WATCH_LOOP_H_
#define TARNWELL_WATCH_WATCH_LOOP_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "watch/build_outcome.h"

namespace watch {

// Builds the site in the working directory, then builds it again each time
// its sources change, until stopped. Changes made while a build runs are
// not lost: they start the next build once they have settled.
//
// A front end supplies the build and may listen to each build's outcome.
// The loop runs on the thread that calls Run(); other work (a preview
// server, say) runs on threads of its own and ends the loop with Stop().
class WatchLoop {
 public:
  // Runs one build and tells how it ended; it must catch the build's errors.
  using Build = std::function<BuildOutcome()>;
  // Hears the outcome of each build, on the loop's thread, right after it.
  using Listener = std::function<void(const BuildOutcome&)>;

  // How long the sources must stay unchanged before the next build, so that
  // a save of several files, or a copy, makes one build.
  static constexpr std::chrono::milliseconds kSettle{100};
  // How long after the first change of a burst the next build starts at the
  // latest, however long the changes go on (a file written over and over).
  static constexpr std::chrono::milliseconds kLongestWait{1000};

  // Throws std::system_error when the system has no descriptor to spare.
  explicit WatchLoop(Build build);
  WatchLoop(const WatchLoop&) = delete;
  WatchLoop& operator=(const WatchLoop&) = delete;
  ~WatchLoop();

  // Adds a listener; call before Run().
  void AddListener(Listener listener);

  // Watches the sources, builds, and then waits and builds again until
  // Stop(). Returns after the build or the wait that Stop() ended. Throws
  // std::system_error when the sources cannot be watched.
  void Run();

  // Ends Run() after the current build (which the caller may cancel) or at
  // once during a wait; a Stop() before Run() makes Run() return after its
  // first build. Safe from any thread and from a signal handler.
  void Stop();

 private:
  Build build_;
  std::vector<Listener> listeners_;
  std::atomic<bool> stopping_{false};
  int wake_fd_;  // an eventfd: Stop() wakes a waiting Run()
};

}  // namespace watch

#endif  // TARNWELL_WATCH_WATCH_LOOP_H_
