#ifndef TARNWELL_SITE_BACKGROUND_CLOSER_H_
#define TARNWELL_SITE_BACKGROUND_CLOSER_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace site {

// Closes file descriptors on threads of its own. Closing the last
// descriptor of a file that a rename has replaced frees the file, and on a
// file system that discards freed blocks at once (ext4 mounted with
// "discard"), that waits for the disk: done here, the wait overlaps the
// caller's next saves instead of adding to them.
//
// The threads start with the first descriptor and take the waiting ones in
// batches, as waking a thread costs system calls. At most `limit`
// descriptors are held at a time, waiting or being closed; Close blocks
// while that many are, so a slow disk slows the caller down rather than
// exhausting its descriptors. With a limit of 0 every descriptor is closed
// at once by Close. The destructor returns when every descriptor is closed.
class BackgroundCloser {
 public:
  // Closes a descriptor; tests put one in that can be made to wait.
  using CloseFunction = std::function<void(int)>;

  BackgroundCloser(std::size_t threads, std::size_t limit,
                   CloseFunction close = nullptr);
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;
  ~BackgroundCloser();

  // How many descriptors a closer may hold, at most `most`, when the
  // process may have `descriptor_limit` open (RLIMIT_NOFILE): a quarter of
  // what is left once the program's own are set aside, and 0 (close at
  // once) when that is only a few.
  static std::size_t LimitFor(unsigned long long descriptor_limit,
                              std::size_t most);
  // LimitFor this process's soft limit of descriptors.
  static std::size_t LimitForThisProcess(std::size_t most);

  // Takes `fd` over. Without a thread (none could be started, or the limit
  // is 0) it is closed here and now.
  void Close(int fd);

 private:
  void Run();

  const std::size_t thread_count_;
  const std::size_t limit_;
  const std::size_t batch_;
  const CloseFunction close_;
  std::mutex mutex_;
  std::condition_variable work_;  // descriptors or the stop are waiting
  std::condition_variable room_;  // held descriptors were closed
  std::vector<int> waiting_;
  std::size_t held_ = 0;  // waiting, or taken by a thread and not closed yet
  bool stopping_ = false;
  bool failed_to_start_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace site

#endif  // TARNWELL_SITE_BACKGROUND_CLOSER_H_
