#ifndef TARNWELL_PREVIEW_BOUNDED_TASK_QUEUE_H_
#define TARNWELL_PREVIEW_BOUNDED_TASK_QUEUE_H_

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace preview {

// The server's connections: `workers` threads serve one connection each,
// and at most `waiting` accepted connections wait for a thread. When that
// many wait, enqueue blocks the accepting thread, so further connections
// stay in the system's listen backlog: the server never holds more than
// workers + waiting connections.
class BoundedTaskQueue final : public httplib::TaskQueue {
 public:
  BoundedTaskQueue(std::size_t workers, std::size_t waiting);
  BoundedTaskQueue(const BoundedTaskQueue&) = delete;
  BoundedTaskQueue& operator=(const BoundedTaskQueue&) = delete;
  ~BoundedTaskQueue() override;

  void enqueue(std::function<void()> task) override;
  // Runs the tasks still waiting, then joins the threads.
  void shutdown() override;

  // When the task that the calling thread runs was enqueued (the connection
  // accepted), so that its time limits count the wait for a thread too.
  static std::chrono::steady_clock::time_point CurrentTaskQueuedAt();

  // Whether accepted connections wait for a thread of the queue whose task
  // the calling thread runs: a connection that makes no headway should
  // then give its thread up.
  static bool OthersWaitForAThread();

 private:
  struct Task {
    std::function<void()> run;
    std::chrono::steady_clock::time_point queued_at;
  };
  void Work();

  const std::size_t waiting_limit_;
  std::mutex mutex_;
  std::condition_variable task_ready_;
  std::condition_variable room_ready_;
  std::deque<Task> tasks_;
  std::atomic<std::size_t> waiting_{0};  // tasks_.size(), read unlocked
  bool shutting_down_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace preview

#endif  // TARNWELL_PREVIEW_BOUNDED_TASK_QUEUE_H_
