/*
 * Alternates builds and waits on the thread that calls Run(), handing each outcome to the
 * listeners before the wait begins, while Stop() sets a flag and writes to an eventfd to end the
 * cycle.
 */
#include "watch/watch_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "watch/site_watcher.h"

namespace watch {

WatchLoop::WatchLoop(Build build)
    : build_(std::move(build)),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot watch the site");
  }
}

WatchLoop::~WatchLoop() { close(wake_fd_); }

void WatchLoop::AddListener(Listener listener) {
  listeners_.push_back(std::move(listener));
}

void WatchLoop::Run() {
  // Watching starts before the first build, so that no change made during
  // it goes unseen.
  SiteWatcher watcher(wake_fd_);
  for (;;) {
    const BuildOutcome outcome = build_();
    for (const Listener& listener : listeners_) listener(outcome);
    // The second look at the flag catches a Stop() that comes just as a settled change ends the
    // wait; without it one more build would run.
    if (stopping_ || !watcher.WaitForChange(kSettle, kLongestWait) ||
        stopping_) {
      return;
    }
    watcher.Rescan();
  }
}

void WatchLoop::Stop() {
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
}

}  // namespace watch
