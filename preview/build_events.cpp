/*
 * Turns build results into event-stream messages and wakes the streams that wait for them. Each
 * publish raises the build number, which Wait compares with the stream's cursor, so a build that
 * ended between two waits is still noticed, though several are folded into one event. State
 * changes under the mutex, and the notify follows once it is released.
 */
#include "preview/build_events.h"

#include <utility>

namespace preview {

std::string FormatEvent(std::string_view name, std::string_view data) {
  std::string event = "event: ";
  event.append(name);
  event.push_back('\n');
  std::size_t start = 0;
  while (true) {
    // An event stream ends a line at CR LF, LF or a lone CR alike.
    const std::size_t end = data.find_first_of("\r\n", start);
    event += "data: ";
    // With no line end left, end is npos and substr clips the huge count to the rest. Data that
    // ends in a line end gives a last, empty data line.
    event.append(data.substr(start, end - start));
    event.push_back('\n');
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (data[end] == '\r' && start < data.size() && data[start] == '\n') {
      ++start;
    }
  }
  event.push_back('\n');
  return event;
}

void BuildEvents::PublishCompleted() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_reload_ = ++builds_;
    failed_ = false;
    message_.clear();
  }
  changed_.notify_all();
}

void BuildEvents::PublishStylesheets() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // last_reload_ stays behind here: a stream at 3 that missed full build 4 and this build 5
    // finds 4 > 3 and reloads, while one at 4 gets "stylesheets".
    ++builds_;
    failed_ = false;
    message_.clear();
  }
  changed_.notify_all();
}

void BuildEvents::PublishFailed(std::string message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_reload_ = ++builds_;
    failed_ = true;
    message_ = std::move(message);
  }
  changed_.notify_all();
}

void BuildEvents::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

BuildEvents::Cursor BuildEvents::Open(std::string* first) {
  std::lock_guard<std::mutex> lock(mutex_);
  first->clear();
  // The cursor returned below already stands at the failed build, so Wait does not send the same
  // error again.
  if (failed_) *first = EventLocked(builds_);
  return Cursor{builds_};
}

std::string BuildEvents::Wait(Cursor* cursor,
                              std::chrono::milliseconds timeout,
                              bool* closed) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout,
                    [&] { return closed_ || builds_ != cursor->seen; });
  *closed = closed_;
  // Closing wins over a build not yet reported: the text is empty and the cursor stays where it
  // was.
  if (closed_ || builds_ == cursor->seen) return {};
  const std::uint64_t seen = cursor->seen;
  cursor->seen = builds_;
  return EventLocked(seen);
}

// A stream that last heard of build `seen` gets the latest build's event;
// one that missed a full build since is reloaded, whatever came after it.
std::string BuildEvents::EventLocked(std::uint64_t seen) const {
  if (failed_) return FormatEvent("build-error", message_);
  if (last_reload_ > seen) return FormatEvent("reload", "");
  return FormatEvent("stylesheets", "");
}

}  // namespace preview
