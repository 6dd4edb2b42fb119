#include "site/background_closer.h"

#include <unistd.h>

#include <system_error>

namespace site {

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // The threads close everything still waiting before they end.
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundCloser::Close(int fd) {
  std::unique_lock lock(mutex_);
  if (threads_.empty() && !failed_to_start_) {
    try {
      for (std::size_t i = 0; i < thread_count_; ++i) {
        threads_.emplace_back([this] { Run(); });
      }
    } catch (const std::system_error&) {
      failed_to_start_ = threads_.empty();
    }
  }
  if (failed_to_start_) {
    lock.unlock();
    ::close(fd);
    return;
  }
  room_.wait(lock, [this] { return waiting_.size() < limit_; });
  waiting_.push_back(fd);
  // Waking a thread costs system calls on both sides, so an idle one is
  // woken for a batch, not for each descriptor; a busy one takes everything
  // waiting when it is done. (A notice that no thread waits for is no
  // system call.)
  if (waiting_.size() >= batch_) {
    lock.unlock();
    work_.notify_one();
  }
}

void BackgroundCloser::Run() {
  std::vector<int> taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (waiting_.empty()) {
      if (stopping_) return;
      work_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
      continue;
    }
    taken.swap(waiting_);
    lock.unlock();
    room_.notify_one();
    for (const int fd : taken) ::close(fd);
    taken.clear();
    lock.lock();
  }
}

}  // namespace site
