#include "site/posix_io.h"

#include <unistd.h>

#include "site/error.h"

namespace site {
namespace {

// The folder part of `path` ("." when it has none), for telling a missing
// file from a missing folder on its way.
std::string ParentOf(const std::string& path) {
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "a/b/" is in "a"
  const std::string::size_type slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ParentExists(const std::string& path) {
  struct stat info;
  return StatPath(ParentOf(path), &info) && S_ISDIR(info.st_mode);
}

}  // namespace

bool StatPath(const std::string& path, struct stat* info) {
  return !path.empty() && ::stat(path.c_str(), info) == 0;
}

std::string FolderPrefix(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void ThrowOpenError(const std::string& path, int error_number) {
  throw FileAccessError(path, error_number,
                        error_number == ENOENT && ParentExists(path),
                        Error::Step::kOpen);
}

void ThrowTransferError(const std::string& path, int error_number) {
  throw FileAccessError(path, error_number, true, Error::Step::kTransfer);
}

int CloseOnce(int fd) {
  const int result = ::close(fd);
  return (result == -1 && errno == EINTR) ? 0 : result;
}

}  // namespace site
