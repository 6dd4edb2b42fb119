/*
 * Hands tasks from enqueue to a fixed set of threads, oldest first, through a deque guarded by
 * mutex_. One condition wakes a worker when a task arrives, the other wakes enqueue when a slot
 * frees. While a task runs, two thread-local values let it ask, without a queue object at hand,
 * when it was queued and whether others wait.
 */
#include "preview/bounded_task_queue.h"

#include <utility>

namespace preview {

namespace {

thread_local std::chrono::steady_clock::time_point current_task_queued_at;
// Points into the queue that owns the worker thread; shutdown joins the thread before that member
// is destroyed. It stays null on threads that never ran a task, where OthersWaitForAThread answers
// false.
thread_local const std::atomic<std::size_t>* current_queue_waiting = nullptr;

}  // namespace

BoundedTaskQueue::BoundedTaskQueue(std::size_t workers, std::size_t waiting)
    : waiting_limit_(waiting) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { Work(); });
  }
}

BoundedTaskQueue::~BoundedTaskQueue() { shutdown(); }

void BoundedTaskQueue::enqueue(std::function<void()> task) {
  // Accepted just now: the wait for room counts as waiting too.
  const auto queued_at = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_ready_.wait(lock, [this] {
      return tasks_.size() < waiting_limit_ || shutting_down_;
    });
    tasks_.push_back({std::move(task), queued_at});
    waiting_ = tasks_.size();
  }
  task_ready_.notify_one();
}

void BoundedTaskQueue::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call, such as the destructor's after an explicit shutdown, finds no threads left and
    // returns.
    if (shutting_down_ && threads_.empty()) return;
    shutting_down_ = true;
  }
  task_ready_.notify_all();
  room_ready_.notify_all();
  // Joined with the mutex released, because the workers need it to take the remaining tasks.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::chrono::steady_clock::time_point BoundedTaskQueue::CurrentTaskQueuedAt() {
  return current_task_queued_at;
}

bool BoundedTaskQueue::OthersWaitForAThread() {
  return current_queue_waiting != nullptr && current_queue_waiting->load() > 0;
}

void BoundedTaskQueue::Work() {
  while (true) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      task_ready_.wait(lock,
                       [this] { return !tasks_.empty() || shutting_down_; });
      // A waiting task holds an accepted connection: it is served, not
      // dropped, so its socket is closed.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      waiting_ = tasks_.size();
    }
    room_ready_.notify_one();
    current_task_queued_at = task.queued_at;
    current_queue_waiting = &waiting_;
    task.run();
  }
}

}  // namespace preview
