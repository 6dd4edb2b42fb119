#include "preview/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace preview {

namespace {

// O_NONBLOCK keeps a FIFO in the folder from hanging the open; it does not
// change how a regular file reads.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::atomic<bool> kernel_lacks_openat2{false};

// Keeps `fd` only if it is a regular file; errno says why not.
int RegularFileOrClose(int fd) {
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    errno = S_ISREG(info.st_mode) ? error : EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace

int OpenFileBeneath(const std::string& root, const std::string& relative) {
  if (kernel_lacks_openat2.load(std::memory_order_relaxed)) {
    return OpenFileBeneathByRealPath(root, relative);
  }
  // The folder is opened for each request: a build may have replaced it.
  const int root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return -1;
  struct open_how how = {};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd =
      ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
  const int error = errno;
  ::close(root_fd);
  if (fd < 0 && error == ENOSYS) {
    kernel_lacks_openat2.store(true, std::memory_order_relaxed);
    return OpenFileBeneathByRealPath(root, relative);
  }
  errno = error;
  return RegularFileOrClose(static_cast<int>(fd));
}

int OpenFileBeneathByRealPath(const std::string& root,
                              const std::string& relative) {
  char resolved_root[PATH_MAX];
  char resolved[PATH_MAX];
  if (::realpath(root.c_str(), resolved_root) == nullptr) return -1;
  const std::string path = std::string(resolved_root) + "/" + relative;
  if (::realpath(path.c_str(), resolved) == nullptr) return -1;
  std::string prefix = resolved_root;
  if (prefix.back() != '/') prefix.push_back('/');
  if (std::string_view(resolved).substr(0, prefix.size()) != prefix) {
    errno = EXDEV;
    return -1;
  }
  // The resolved path has no symlink left; O_NOFOLLOW refuses one that was
  // put in its place since.
  return RegularFileOrClose(::open(resolved, kOpenFlags | O_NOFOLLOW));
}

}  // namespace preview
