#include "check/parallel_for.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace check {
namespace {

// The state the threads share, guarded by `mutex`.
class InOrderRun {
 public:
  InOrderRun(std::size_t count, std::size_t ahead,
             const std::function<void(std::size_t)>& produce)
      : count_(count),
        ahead_(std::max<std::size_t>(ahead, 1)),
        produce_(produce),
        done_(ahead_, false),
        errors_(ahead_) {}

  // A helper thread: produces until nothing is left or the run stops.
  void Help() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock,
                    [&] { return stop_ || next_ >= count_ || CanProduce(); });
      if (stop_ || next_ >= count_) return;
      ProduceNext(lock);
    }
  }

  void Consume(const std::function<void(std::size_t)>& consume) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (consumed_ < count_) {
      const std::size_t slot = consumed_ % ahead_;
      if (done_[slot]) {
        done_[slot] = false;
        const std::exception_ptr error = std::move(errors_[slot]);
        lock.unlock();
        if (error) std::rethrow_exception(error);
        consume(consumed_);
        lock.lock();
        ++consumed_;
        changed_.notify_all();
      } else if (CanProduce()) {
        ProduceNext(lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

 private:
  bool CanProduce() const {
    return !stop_ && next_ < count_ && next_ < consumed_ + ahead_;
  }

  // Produces the next item with the lock released.
  void ProduceNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t i = next_++;
    lock.unlock();
    std::exception_ptr error;
    try {
      produce_(i);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    done_[i % ahead_] = true;
    errors_[i % ahead_] = std::move(error);
    changed_.notify_all();
  }

  const std::size_t count_;
  const std::size_t ahead_;
  const std::function<void(std::size_t)>& produce_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;      // the next item to produce
  std::size_t consumed_ = 0;  // the items before it are consumed
  bool stop_ = false;
  // By slot: whether its item is produced, and how it failed.
  std::vector<bool> done_;
  std::vector<std::exception_ptr> errors_;
};

// Stops the run and joins its helpers however the caller leaves.
class Helpers {
 public:
  explicit Helpers(InOrderRun& run) : run_(run) {}
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers() {
    run_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  void Start(std::size_t helpers) {
    threads_.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
      threads_.emplace_back([this] { run_.Help(); });
    }
  }

 private:
  InOrderRun& run_;
  std::vector<std::thread> threads_;
};

}  // namespace

void ParallelForInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                        const std::function<void()>& prepare,
                        const std::function<void(std::size_t)>& produce,
                        const std::function<void(std::size_t)>& consume) {
  InOrderRun run(count, ahead, produce);
  Helpers helpers(run);
  // While the caller prepares, a helper can take the first item too.
  const std::size_t most = prepare ? count : (count > 0 ? count - 1 : 0);
  helpers.Start(std::min<std::size_t>(std::max(threads, 1u) - 1, most));
  if (prepare) prepare();
  run.Consume(consume);
}

unsigned WorkerThreads() {
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace check
