#ifndef TARNWELL_CONSOLE_LOG_WRITER_H_
#define TARNWELL_CONSOLE_LOG_WRITER_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace console {

// Writes the log's lines to a file descriptor. On a terminal every line is
// written at once; otherwise lines collect in a buffer that is written at
// least every 100 ms (by a thread of its own), when it grows large, and at
// Flush(), so a pipe still streams while a build makes few system calls.
// Writing never throws and never stops the caller: after a failed write the
// writer drops every later line. A closed pipe (EPIPE) ends logging quietly;
// any other failure is kept for error(). SIGPIPE must be ignored.
class LogWriter {
 public:
  explicit LogWriter(int fd);
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  // Flushes.
  ~LogWriter();

  void WriteLine(std::string_view line);
  // Writes whatever the buffer holds.
  void Flush();
  // The errno of the write that ended logging, if it was not a closed pipe;
  // 0 while logging works or after a closed pipe.
  int error();

 private:
  void FlushLocked();
  void FlushPeriodically();

  const int fd_;
  const bool line_by_line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string buffer_;
  bool broken_ = false;
  int error_ = 0;
  bool stopping_ = false;
  std::thread flusher_;
};

}  // namespace console

#endif  // TARNWELL_CONSOLE_LOG_WRITER_H_
