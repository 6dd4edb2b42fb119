#ifndef TARNWELL_SITE_POSIX_IO_H_
#define TARNWELL_SITE_POSIX_IO_H_

// The small POSIX pieces the real file system is made of: retries, owned
// descriptors, and the errors of a failed open or transfer.

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace site {

// Retries a system call that a signal interrupted.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

bool StatPath(const std::string& path, struct stat* info);

// The folder part of a path for joining a name to it: "" or ending in '/'.
std::string FolderPrefix(const std::string& path);

// Throw the file-access Error of a failed open (which tells a missing file
// from a missing folder on its way) or of a failed read or write.
[[noreturn]] void ThrowOpenError(const std::string& path, int error_number);
[[noreturn]] void ThrowTransferError(const std::string& path, int error_number);

// Closes a descriptor once; a close interrupted by a signal has still
// released it on Linux, so it is not retried.
int CloseOnce(int fd);

// Owns a descriptor for the paths that leave by an exception.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) CloseOnce(fd_);
  }
  int get() const { return fd_; }
  // Gives the descriptor up, open; the destructor then does nothing.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the result; the destructor then does nothing.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseOnce(fd);
  }

 private:
  int fd_;
};

}  // namespace site

#endif  // TARNWELL_SITE_POSIX_IO_H_
