#include "site/background_closer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace site {
namespace {

// Pipes whose write ends go to the closer: a read end sees the end of the
// data once its write end is closed, whichever thread closed it.
class Pipes {
 public:
  explicit Pipes(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << errno;
        return;
      }
      read_ends_.push_back(ends[0]);
      write_ends_.push_back(ends[1]);
    }
  }
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  ~Pipes() {
    for (const int fd : read_ends_) ::close(fd);
  }

  const std::vector<int>& write_ends() const { return write_ends_; }

  // How many write ends are closed, waiting up to `timeout_ms` for each.
  std::size_t ClosedWriteEnds(int timeout_ms) const {
    std::size_t closed = 0;
    for (const int fd : read_ends_) {
      pollfd event{fd, POLLIN, 0};
      char byte;
      if (::poll(&event, 1, timeout_ms) == 1 && ::read(fd, &byte, 1) == 0) {
        ++closed;
      }
    }
    return closed;
  }

 private:
  std::vector<int> read_ends_;
  std::vector<int> write_ends_;
};

TEST(BackgroundCloserTest, EveryDescriptorIsClosedWhenTheCloserIsGone) {
  struct Case {
    std::size_t threads;
    std::size_t limit;
    std::size_t count;
  } cases[] = {
      {2, 64, 1},   // fewer than a batch: closed at the end
      {2, 8, 200},  // the caller waits for room many times over
      {1, 1, 20},   // one thread, one descriptor at a time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, limit " +
                 std::to_string(c.limit) + ", " + std::to_string(c.count) +
                 " descriptors");
    Pipes pipes(c.count);
    {
      BackgroundCloser closer(c.threads, c.limit);
      for (const int fd : pipes.write_ends()) closer.Close(fd);
    }
    EXPECT_EQ(c.count, pipes.ClosedWriteEnds(0));
  }
}

// The threads close while the closer is in use: Close waits while the
// limit's worth is held, so once the last of 16 returns, a closer that may
// hold 4 has closed at least 12. (Idle threads are woken for a full batch
// only, so which of the rest are closed yet depends on timing.)
TEST(BackgroundCloserTest, DescriptorsAreClosedWhileTheCloserIsInUse) {
  Pipes pipes(16);
  BackgroundCloser closer(2, 4);
  for (const int fd : pipes.write_ends()) closer.Close(fd);
  EXPECT_GE(pipes.ClosedWriteEnds(0), 12u);
}

TEST(BackgroundCloserTest, HoldsNoMoreThanItsLimitWhileClosesWait) {
  // The closes wait until released: the descriptors taken by the threads
  // stay open, and count against the limit as the waiting ones do.
  constexpr std::size_t kLimit = 8;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::size_t closing = 0;
  std::size_t closed = 0;
  std::atomic<std::size_t> taken{0};
  {
    BackgroundCloser closer(2, kLimit, [&](int) {
      std::unique_lock lock(mutex);
      ++closing;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      ++closed;
    });
    std::thread caller([&] {
      for (int fd = 100; fd < 200; ++fd) {
        closer.Close(fd);
        ++taken;
      }
    });
    {
      std::unique_lock lock(mutex);
      // A thread is inside a close; the caller goes on as far as it is let.
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return closing >= 1; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(taken.load(), kLimit);
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    caller.join();
  }
  EXPECT_EQ(closed, 100u);
}

TEST(BackgroundCloserTest, ClosesAtOnceWithALimitOfNone) {
  Pipes pipes(3);
  BackgroundCloser closer(2, 0);
  for (const int fd : pipes.write_ends()) closer.Close(fd);
  EXPECT_EQ(3u, pipes.ClosedWriteEnds(0));
}

TEST(BackgroundCloserTest, TheLimitLeavesTheProgramItsDescriptors) {
  struct Case {
    unsigned long long descriptor_limit;
    std::size_t expected;
  } cases[] = {
      {16, 0},  // a low limit: closed at once, as the rename would
      {32, 0},
      {47, 0},  // a quarter of the rest is too few to be worth a thread
      {64, 8},
      {1024, 64},  // the usual limit: the most asked for
      {1ull << 40, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor_limit);
    EXPECT_EQ(c.expected, BackgroundCloser::LimitFor(c.descriptor_limit, 64));
  }
}

}  // namespace
}  // namespace site
