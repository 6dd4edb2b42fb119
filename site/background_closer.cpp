#include "site/background_closer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace site {
namespace {

// The descriptors the program keeps open besides those held for closing:
// the standard three, the folders a file system keeps open, the file being
// read, the one being written, watching and serving.
constexpr unsigned long long kProgramsOwn = 32;
// Fewer descriptors than this are not worth a thread.
constexpr std::size_t kLeastWorthHolding = 4;

}  // namespace

BackgroundCloser::BackgroundCloser(std::size_t threads, std::size_t limit,
                                   CloseFunction close)
    : thread_count_(threads),
      limit_(limit),
      batch_(limit / 4 + 1),
      close_(close ? std::move(close) : [](int fd) { ::close(fd); }) {}

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // The threads close everything still waiting before they end.
  for (std::thread& thread : threads_) thread.join();
}

std::size_t BackgroundCloser::LimitFor(unsigned long long descriptor_limit,
                                       std::size_t most) {
  if (descriptor_limit <= kProgramsOwn) return 0;
  const unsigned long long quarter = (descriptor_limit - kProgramsOwn) / 4;
  if (quarter < kLeastWorthHolding) return 0;
  return static_cast<std::size_t>(std::min<unsigned long long>(quarter, most));
}

std::size_t BackgroundCloser::LimitForThisProcess(std::size_t most) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return most;
  return LimitFor(limit.rlim_cur, most);
}

void BackgroundCloser::Close(int fd) {
  std::unique_lock lock(mutex_);
  if (threads_.empty() && !failed_to_start_ && limit_ > 0) {
    try {
      for (std::size_t i = 0; i < thread_count_; ++i) {
        threads_.emplace_back([this] { Run(); });
      }
    } catch (const std::system_error&) {
      failed_to_start_ = threads_.empty();
    }
  }
  if (threads_.empty()) {
    lock.unlock();
    close_(fd);
    return;
  }
  room_.wait(lock, [this] { return held_ < limit_; });
  waiting_.push_back(fd);
  ++held_;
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
    // Each descriptor makes room only once it is closed: until then it is
    // still open, and counts against the process's limit.
    for (const int fd : taken) {
      close_(fd);
      {
        std::lock_guard held_lock(mutex_);
        --held_;
      }
      room_.notify_one();
    }
    taken.clear();
    lock.lock();
  }
}

}  // namespace site
