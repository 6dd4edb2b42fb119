#include "site/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "site/listing.h"
#include "site/posix_io.h"

namespace site {
namespace {

// Random letters and digits for temporary names. Seeded once per process
// from the system's entropy; the names need to be unlikely to collide, not
// to be secret, and the open with O_EXCL catches a collision anyway.
std::string RandomSuffix() {
  static std::uint64_t state = [] {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed) {
      seed = static_cast<std::uint64_t>(::time(nullptr)) ^
             (static_cast<std::uint64_t>(::getpid()) << 32);
    }
    return seed;
  }();
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  std::string suffix(kTemporarySuffixLength, 'X');
  for (char& c : suffix) {
    c = kAlphabet[z % (sizeof kAlphabet - 1)];
    z /= sizeof kAlphabet - 1;
  }
  return suffix;
}

// The process's file mode creation mask, read once: creating each file with
// its final mode then needs no umask or fchmod call per save. Linux shows
// the mask in /proc; elsewhere it is set and set back once.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned int value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status)) {
        found = std::sscanf(line, "Umask: %o", &value) == 1;
      }
      std::fclose(status);
      if (found) return static_cast<mode_t>(value);
    }
    const mode_t old = ::umask(0);
    ::umask(old);
    return old;
  }();
  return mask;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target,
                             std::optional<mode_t> existing_mode) {
  const mode_t mode = existing_mode.value_or(0666);
  const std::string folder = FolderPrefix(target);
  const std::string name = target.substr(folder.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = folder + TemporaryFileName(name, RandomSuffix());
    fd_ = RetryOnInterrupt([&] {
      return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    mode);
    });
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) return;
  // The mask may have taken bits that the replaced file's mode holds.
  if (existing_mode && (mode & ~ProcessUmask()) != mode &&
      ::fchmod(fd_, mode) != 0) {
    error_ = errno;
    CloseOnce(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
    errno = error_;
  }
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) CloseOnce(fd_);
  if (!kept_ && fd_ != -1) ::unlink(path_.c_str());
}

int TemporaryFile::Close() {
  const int fd = fd_;
  fd_ = -2;  // closed, but the file is still there
  return CloseOnce(fd);
}

void WriteAll(int fd, const std::string& path, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t count =
        RetryOnInterrupt([&] { return ::write(fd, next, left); });
    if (count == -1) ThrowTransferError(path, errno);
    next += count;
    left -= static_cast<std::size_t>(count);
  }
}

void SyncFolderOf(const std::string& path) {
  const std::string folder = FolderPrefix(path);
  const int raw_fd = RetryOnInterrupt([&] {
    return ::open(folder.empty() ? "." : folder.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (raw_fd == -1) ThrowTransferError(path, errno);
  FileDescriptor fd(raw_fd);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) {
    ThrowTransferError(path, errno);
  }
}

}  // namespace site
