#ifndef TARNWELL_PREVIEW_BUILD_EVENTS_H_
#define TARNWELL_PREVIEW_BUILD_EVENTS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace preview {

// One event of a text/event-stream: "event: NAME", one "data: " line per
// line of `data` (an empty data gives one empty "data: " line), and the
// blank line that ends the event.
std::string FormatEvent(std::string_view name, std::string_view data);

// Tells every open event stream how each build ended. Builds publish from
// one thread, streams wait on others; all members are thread-safe.
class BuildEvents {
 public:
  BuildEvents() = default;
  BuildEvents(const BuildEvents&) = delete;
  BuildEvents& operator=(const BuildEvents&) = delete;

  // A build completed: every stream gets "reload".
  void PublishCompleted();
  // A build completed that changed only stylesheets: every stream gets
  // "stylesheets", unless it missed a build that needs a reload.
  void PublishStylesheets();
  // A build failed or stopped: every stream gets "build-error" with
  // `message`, and so does every stream opened before the next completed
  // build, so a page loaded meanwhile shows the error too.
  void PublishFailed(std::string message);
  // Ends every wait at once and makes later waits return at once: the
  // server is stopping.
  void Close();

  // Where one stream stands: the last build it was told about.
  struct Cursor {
    std::uint64_t seen = 0;
  };
  // A new stream's cursor, and in `*first` what to send it first: the
  // pending error, if the last build failed, else nothing.
  Cursor Open(std::string* first);
  // Waits until a build later than `cursor` ends, Close is called or
  // `timeout` passes. Returns the event to send for the latest build and
  // moves the cursor to it; an empty text when the wait timed out. Sets
  // `*closed` when the stream should end.
  std::string Wait(Cursor* cursor, std::chrono::milliseconds timeout,
                   bool* closed);

 private:
  std::string EventLocked(std::uint64_t seen) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t builds_ = 0;
  // The last build that was not a stylesheets-only one.
  std::uint64_t last_reload_ = 0;
  bool failed_ = false;
  std::string message_;
  bool closed_ = false;
};

}  // namespace preview

#endif  // TARNWELL_PREVIEW_BUILD_EVENTS_H_
