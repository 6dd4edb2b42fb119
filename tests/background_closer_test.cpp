#include "site/background_closer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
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

TEST(BackgroundCloserTest, AFullBatchIsClosedWhileTheCloserIsInUse) {
  Pipes pipes(16);
  BackgroundCloser closer(2, 16);
  for (const int fd : pipes.write_ends()) closer.Close(fd);
  EXPECT_EQ(16u, pipes.ClosedWriteEnds(5000));
}

}  // namespace
}  // namespace site
