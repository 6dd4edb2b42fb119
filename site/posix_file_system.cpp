#include "site/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "site/dos_date.h"
#include "site/error.h"
#include "site/listing.h"

namespace site {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Retries a system call that a signal interrupted.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

bool StatPath(const std::string& path, struct stat* info) {
  return !path.empty() && ::stat(path.c_str(), info) == 0;
}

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

[[noreturn]] void ThrowOpenError(const std::string& path, int error_number) {
  throw FileAccessError(path, error_number,
                        error_number == ENOENT && ParentExists(path),
                        Error::Step::kOpen);
}

[[noreturn]] void ThrowTransferError(const std::string& path,
                                     int error_number) {
  throw FileAccessError(path, error_number, true, Error::Step::kTransfer);
}

// Closes a descriptor once; a close interrupted by a signal has still
// released it on Linux, so it is not retried.
int CloseOnce(int fd) {
  const int result = ::close(fd);
  return (result == -1 && errno == EINTR) ? 0 : result;
}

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
  // Closes now and reports the result; the destructor then does nothing.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseOnce(fd);
  }

 private:
  int fd_;
};

// The temporary file a save writes before it takes the target's name: in the
// target's folder (so the rename stays on one file system), hidden, and
// removed again unless the save got as far as the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const std::string::size_type slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Long names are cut so the temporary name stays within NAME_MAX.
    const std::string name = target.substr(folder.size()).substr(0, 200);
    path_ = folder + "." + name + ".XXXXXX";
    fd_ = RetryOnInterrupt([&] { return ::mkstemp(path_.data()); });
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) CloseOnce(fd_);
    if (!kept_ && fd_ != -1) ::unlink(path_.c_str());
  }

  bool created() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int Close() {
    const int fd = fd_;
    fd_ = -2;  // closed, but the file is still there
    return CloseOnce(fd);
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

mode_t CurrentUmask() {
  // umask has no read-only form; the process is single-threaded while it
  // builds, so setting it back at once is safe.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string PosixFileSystem::ReadFileBytes(const std::string& path) {
  const int raw_fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (raw_fd == -1) ThrowOpenError(path, errno);
  FileDescriptor fd(raw_fd);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) ThrowTransferError(path, errno);
  // Linux opens a folder for reading; refusing it here makes it fail at the
  // open, as it does where folders cannot be opened as files.
  if (S_ISDIR(info.st_mode)) ThrowOpenError(path, EISDIR);

  std::string bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t count = RetryOnInterrupt(
        [&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (count == -1) ThrowTransferError(path, errno);
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  if (fd.Close() != 0) ThrowTransferError(path, errno);
  return bytes;
}

void PosixFileSystem::SaveTextFile(const std::string& path,
                                   const std::string& text) {
  struct stat target;
  const bool exists = StatPath(path, &target);
  if (exists && S_ISDIR(target.st_mode)) ThrowOpenError(path, EISDIR);
  // The superuser may write a file without write bits; this class refuses,
  // so a read-only file behaves the same for every user.
  if (exists && (target.st_mode & kWriteBits) == 0) {
    ThrowOpenError(path, EACCES);
  }

  TemporaryFile temporary(path);
  if (!temporary.created()) ThrowOpenError(path, errno);
  const mode_t mode =
      exists ? (target.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(temporary.fd(), mode) != 0) ThrowOpenError(path, errno);

  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t count =
        RetryOnInterrupt([&] { return ::write(temporary.fd(), next, left); });
    if (count == -1) ThrowTransferError(path, errno);
    next += count;
    left -= static_cast<std::size_t>(count);
  }
  // No fsync: the builder rewrites its output on the next run anyway, and a
  // sync per page would make a full rebuild many times slower. The rename
  // still guarantees that readers see either the old or the new file.
  if (temporary.Close() != 0) ThrowTransferError(path, errno);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    ThrowOpenError(path, errno);
  }
  temporary.Keep();
}

FileDate PosixFileSystem::GetFileDate(const std::string& path) {
  // Opened, not just looked up, so that a file that cannot be opened has no
  // date either. O_NONBLOCK keeps a named pipe from stalling the open.
  const int raw_fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (raw_fd == -1) throw DateEncodeError(path);
  FileDescriptor fd(raw_fd);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    throw DateEncodeError(path);
  }
  fd.Close();
  const std::optional<FileDate> date = DosDateFromLocalTime(info.st_mtime);
  if (!date) throw DateEncodeError(path);
  return *date;
}

bool PosixFileSystem::IsFile(const std::string& path) {
  struct stat info;
  return StatPath(path, &info) && !S_ISDIR(info.st_mode) &&
         DosDateFromLocalTime(info.st_mtime).has_value();
}

bool PosixFileSystem::IsFolder(const std::string& path) {
  struct stat info;
  return StatPath(path, &info) && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::MakeFolder(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool PosixFileSystem::RemoveFile(const std::string& path) {
  struct stat info;
  if (!StatPath(path, &info) || S_ISDIR(info.st_mode) ||
      (info.st_mode & kWriteBits) == 0) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

std::vector<ListItem> PosixFileSystem::ListFolder(const std::string& folder,
                                                  const std::string& pattern,
                                                  std::uint32_t mask) {
  std::vector<ListItem> items;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      folder.empty() ? nullptr : ::opendir(folder.c_str()), &::closedir);
  if (!dir) return items;
  // A read error ends the listing with what was read: listings never fail.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!MatchesPattern(name, pattern)) continue;
    struct stat info;
    // Links are followed. An entry that cannot be looked at (a dangling link,
    // or an item deleted since the folder was read) is left out, as IsFile
    // and IsFolder would not see it either.
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0) continue;
    std::uint32_t attributes = S_ISDIR(info.st_mode) ? kFolder : kArchive;
    if (name[0] == '.' && name != "." && name != "..") attributes |= kHidden;
    if ((info.st_mode & kWriteBits) == 0) attributes |= kReadOnly;
    if (PassesMask(attributes, mask)) items.push_back({name, attributes});
  }
  SortListing(items);
  return items;
}

std::string PosixFileSystem::FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return path;
  std::string full = cwd.get();
  if (full.empty() || full.back() != '/') full.push_back('/');
  return full + rest;
}

}  // namespace site
