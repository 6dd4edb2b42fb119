#ifndef TARNWELL_SITE_ERROR_H_
#define TARNWELL_SITE_ERROR_H_

#include <stdexcept>
#include <string>

namespace site {

// The one error type of the builder. what() is the exact text the user sees
// ("File not found", "I/O error 28", "Invalid argument to date encode");
// the rest is context a host may show beside it.
class Error : public std::runtime_error {
 public:
  // Which step of a file operation failed: opening or creating the file, or
  // moving its bytes. The register file words the two differently.
  enum class Step { kOpen, kTransfer };

  Error(std::string message, int code = 0, std::string path = {},
        std::string system_text = {}, Step step = Step::kOpen);

  // The Windows-style code of a file-access error (2, 3, 4, 5, or errno for
  // any other), 0 for errors that have none.
  int code() const { return code_; }
  // The path the error concerns, as the builder passed it; empty if none.
  const std::string& path() const { return path_; }
  // The operating system's own wording of the cause ("Permission denied").
  const std::string& system_text() const { return system_text_; }
  Step step() const { return step_; }

 private:
  int code_;
  std::string path_;
  std::string system_text_;
  Step step_;
};

// The error as the user reads it on a terminal: the message, the path it
// concerns and the system's own wording of the cause ("I/O error 28:
// ./output/a.html (No space left on device)").
std::string ErrorLine(const Error& error);

// The file-access error for errno `error_number` on `path`. `parent_exists`
// tells ENOENT apart: a missing file (2) or a missing folder on the path (3).
Error FileAccessError(const std::string& path, int error_number,
                      bool parent_exists,
                      Error::Step step = Error::Step::kOpen);

// The reason a host shows for a file that is a named pipe, a socket or a
// device where the builder wants a regular file.
inline constexpr char kNotRegularFile[] = "not a regular file";

// The error of GetFileDate, whatever went wrong; `reason` says what
// ("Permission denied", "Is a directory", "date before 1980").
Error DateEncodeError(const std::string& path, std::string reason = {});

// The error of reading a named pipe, a socket or a device as a file: the
// access is refused ("File access denied", code 5) before anything is read.
Error NotRegularFileError(const std::string& path);

}  // namespace site

#endif  // TARNWELL_SITE_ERROR_H_
