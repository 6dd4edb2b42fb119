#include "site/error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace site {

Error::Error(std::string message, int code, std::string path,
             std::string system_text, Step step)
    : std::runtime_error(std::move(message)),
      code_(code),
      path_(std::move(path)),
      system_text_(std::move(system_text)),
      step_(step) {}

Error FileAccessError(const std::string& path, int error_number,
                      bool parent_exists, Error::Step step) {
  int code;
  std::string message;
  switch (error_number) {
    case ENOENT:
      // The same errno stands for a missing file and for a missing folder on
      // the way to it; the caller has looked at the parent to tell them apart.
      code = parent_exists ? 2 : 3;
      message = parent_exists ? "File not found" : "Invalid filename";
      break;
    case ENOTDIR:
      code = 3;
      message = "Invalid filename";
      break;
    case EMFILE:
    case ENFILE:
      code = 4;
      message = "Too many open files";
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      code = 5;
      message = "File access denied";
      break;
    default:
      // Any other cause shows its errno: EIO (5) reads "I/O error 5", not
      // "File access denied", though the two share the code.
      code = error_number;
      message = "I/O error " + std::to_string(error_number);
      break;
  }
  return Error(std::move(message), code, path, std::strerror(error_number),
               step);
}

Error DateEncodeError(const std::string& path, std::string reason) {
  return Error("Invalid argument to date encode", 0, path, std::move(reason));
}

Error NotRegularFileError(const std::string& path) {
  return Error("File access denied", 5, path, kNotRegularFile);
}

std::string ErrorLine(const Error& error) {
  std::string text = error.what();
  if (!error.path().empty()) text += ": " + error.path();
  if (!error.system_text().empty()) text += " (" + error.system_text() + ")";
  return text;
}

}  // namespace site
