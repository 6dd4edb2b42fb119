/*
 * Collects log lines under one mutex and writes them out through FlushLocked(), whose callers must
 * hold that mutex. Off a terminal, a background thread shares the buffer and empties it
 * periodically. Because the lock is held during the write, a slow reader also holds up
 * WriteLine().
 */
#include "console/log_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace console {
namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(100);
// Larger buffers save nothing more and hold back more of the log.
constexpr std::size_t kBufferLimit = 64 * 1024;

// Writes all of `bytes`; returns 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  // write() may take only part of the bytes, so the rest is offered again.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking by whoever started us.
      pollfd ready = {fd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

LogWriter::LogWriter(int fd) : fd_(fd), line_by_line_(isatty(fd) == 1) {
  if (!line_by_line_) {
    flusher_ = std::thread(&LogWriter::FlushPeriodically, this);
  }
}

LogWriter::~LogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    FlushLocked();
  }
  // The lock is released before the join, since the thread needs it to see `stopping_` and leave
  // its loop.
  wake_.notify_one();
  if (flusher_.joinable()) flusher_.join();
}

void LogWriter::WriteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  buffer_.append(line);
  buffer_ += '\n';
  if (line_by_line_ || buffer_.size() >= kBufferLimit) FlushLocked();
}

void LogWriter::Flush() {
  std::lock_guard lock(mutex_);
  FlushLocked();
}

int LogWriter::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

void LogWriter::FlushLocked() {
  if (broken_ || buffer_.empty()) return;
  const int failure = WriteAll(fd_, buffer_);
  // Cleared even after a failure, as part of it may already be written.
  buffer_.clear();
  if (failure != 0) {
    broken_ = true;
    if (failure != EPIPE) error_ = failure;
  }
}

void LogWriter::FlushPeriodically() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Waiting releases the mutex, so lines can be added meanwhile; an early wake merely flushes
    // sooner.
    wake_.wait_for(lock, kFlushInterval);
    FlushLocked();
  }
}

}  // namespace console
