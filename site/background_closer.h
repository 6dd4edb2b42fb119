#ifndef TARNWELL_SITE_BACKGROUND_CLOSER_H_
#define TARNWELL_SITE_BACKGROUND_CLOSER_H_

#include <condition_variable>
#include <cstddef>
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
// descriptors wait at a time; Close blocks while that many do, so a slow
// disk slows the caller down rather than exhausting its descriptors. The
// destructor returns when every descriptor is closed.
class BackgroundCloser {
 public:
  BackgroundCloser(std::size_t threads, std::size_t limit)
      : thread_count_(threads), limit_(limit), batch_(limit / 4 + 1) {}
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;
  ~BackgroundCloser();

  // Takes `fd` over. Without a thread (none could be started) it is closed
  // here and now.
  void Close(int fd);

 private:
  void Run();

  const std::size_t thread_count_;
  const std::size_t limit_;
  const std::size_t batch_;
  std::mutex mutex_;
  std::condition_variable work_;  // descriptors or the stop are waiting
  std::condition_variable room_;  // the waiting descriptors were taken
  std::vector<int> waiting_;
  bool stopping_ = false;
  bool failed_to_start_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace site

#endif  // TARNWELL_SITE_BACKGROUND_CLOSER_H_
