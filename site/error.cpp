#include "site/error.h"

#include <cerrno>
#include <cstring>
#include <string_view>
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

namespace {

// The system's wording without the spaces and full stops at its end.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string ErrorLine(const Error& error) {
  std::string text = error.what();
  // Some messages already name the file and say why ("Cannot create file
  // "/site/data.txt". Permission denied", "Too many open files"): the line
  // says each once.
  std::string_view name = error.path();
  if (name.starts_with("./")) name.remove_prefix(2);
  const bool names_file =
      !name.empty() &&
      text.find("/" + std::string(name) + "\"") != std::string::npos;
  const std::string_view why = Trimmed(error.system_text());
  const bool says_why = !why.empty() && text.ends_with(why);
  if (!error.path().empty() && !names_file) text += ": " + error.path();
  if (!error.system_text().empty() && !says_why) {
    text += " (" + error.system_text() + ")";
  }
  return text;
}

}  // namespace site
