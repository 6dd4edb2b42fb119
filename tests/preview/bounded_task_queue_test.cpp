#include "preview/bounded_task_queue.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace preview {
namespace {

// A waiting task holds an accepted connection, which only the task closes:
// shutting down must run it, never drop it.
TEST(BoundedTaskQueueTest, ShutdownServesEveryTaskThatWaits) {
  BoundedTaskQueue queue(1, 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  queue.enqueue([&] {
    released.wait();
    ++ran;
  });
  queue.enqueue([&] { ++ran; });
  queue.enqueue([&] { ++ran; });
  // The queue is full: this one waits in enqueue until the worker frees a
  // place, which it does once released.
  std::thread accepting([&] { queue.enqueue([&] { ++ran; }); });
  release.set_value();
  accepting.join();
  queue.shutdown();
  EXPECT_EQ(4, ran.load());
  queue.shutdown();  // the server's queue is shut down, then destroyed
}

}  // namespace
}  // namespace preview
