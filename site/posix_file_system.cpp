#include "site/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "site/dos_date.h"
#include "site/error.h"
#include "site/listing.h"
#include "site/posix_io.h"
#include "site/temporary_file.h"

namespace site {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

FileTime NanosecondsOf(const timespec& time) {
  constexpr FileTime kBillion = 1000000000;
  constexpr FileTime kMaxSeconds =
      std::numeric_limits<FileTime>::max() / kBillion - 1;
  constexpr FileTime kMinSeconds = -kMaxSeconds;
  const FileTime seconds =
      std::clamp<FileTime>(time.tv_sec, kMinSeconds, kMaxSeconds);
  return seconds * kBillion + time.tv_nsec;
}

FileFacts FactsOf(const struct stat& info) {
  FileFacts facts;
  facts.kind = S_ISREG(info.st_mode)   ? FileFacts::Kind::kFile
               : S_ISDIR(info.st_mode) ? FileFacts::Kind::kFolder
                                       : FileFacts::Kind::kOther;
  facts.read_only = (info.st_mode & kWriteBits) == 0;
  facts.time = NanosecondsOf(info.st_mtim);
  facts.size = info.st_size;
  facts.permissions = info.st_mode & 07777;
  facts.dos_dated = HasLocalDosDate(info.st_mtim.tv_sec);
  return facts;
}

FileFacts MissingFacts(int error_number) {
  FileFacts facts;
  facts.error = error_number;
  return facts;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (const OpenFolder& folder : open_folders_) {
    if (folder.fd >= 0) CloseOnce(folder.fd);
  }
}

PosixFileSystem::Place PosixFileSystem::PlaceOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
    return {AT_FDCWD, path.c_str()};
  }
  const std::string_view folder(path.data(), slash + 1);
  OpenFolder* oldest = &open_folders_[0];
  for (OpenFolder& open : open_folders_) {
    if (open.fd >= 0 && open.path == folder) {
      open.last_use = ++uses_;
      return {open.fd, path.c_str() + slash + 1, &open};
    }
    if (open.last_use < oldest->last_use) oldest = &open;
  }
  const int fd = RetryOnInterrupt([&] {
    return ::open(std::string(folder).c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return {AT_FDCWD, path.c_str()};
  if (oldest->fd >= 0) CloseOnce(oldest->fd);
  oldest->path.assign(folder);
  oldest->fd = fd;
  oldest->last_use = ++uses_;
  oldest->hold_replaced.reset();
  return {fd, path.c_str() + slash + 1, oldest};
}

namespace {

// O_NONBLOCK: opening a named pipe must not wait for a writer, nor reading
// one that took a listed file's place. O_NOCTTY: a terminal device must not
// become the process's controlling terminal.
int OpenForReading(int folder, const char* name, const std::string& path) {
  const int fd = RetryOnInterrupt([&] {
    return ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd == -1) {
    // A socket cannot be opened at all.
    if (errno == ENXIO) throw NotRegularFileError(path);
    ThrowOpenError(path, errno);
  }
  return fd;
}

// Reads the `size` bytes the file had when it was looked up: what is
// appended meanwhile belongs to the next build, and a device that took the
// file's place cannot flood memory. A file that reports no size (some
// virtual file systems do) is read to its end.
std::string ReadOpenFile(const std::string& path, FileDescriptor& fd,
                         std::int64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (size > 0) break;
      bytes.resize(got + 65536);
    }
    const ssize_t count = RetryOnInterrupt([&] {
      return ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    });
    if (count == -1) ThrowTransferError(path, errno);
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  if (fd.Close() != 0) ThrowTransferError(path, errno);
  return bytes;
}

// Whether a folder entry is a symbolic link; the entry's type says so on
// most file systems, a look-up at the link itself on the others.
bool IsLink(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  struct stat info;
  return ::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// Copies up to `size` bytes (to the end for 0) from `in` to `out` with
// plain reads and writes, for a pair of files the kernel cannot copy
// between itself.
void CopyByReading(int in, int out, std::int64_t size, std::int64_t done,
                   const std::string& from, const std::string& to) {
  std::unique_ptr<char[]> buffer(new char[1 << 17]);
  while (size == 0 || done < size) {
    std::size_t want = 1 << 17;
    if (size > 0) want = std::min<std::int64_t>(want, size - done);
    const ssize_t got =
        RetryOnInterrupt([&] { return ::read(in, buffer.get(), want); });
    if (got == -1) ThrowTransferError(from, errno);
    if (got == 0) return;
    ssize_t put = 0;
    while (put < got) {
      const ssize_t count = RetryOnInterrupt(
          [&] { return ::write(out, buffer.get() + put, got - put); });
      if (count == -1) ThrowTransferError(to, errno);
      put += count;
    }
    done += got;
  }
}

// Copies the bytes the kernel's way (which shares the blocks where the
// file system can), falling back to reads and writes where it cannot. A
// file that shrank meanwhile is copied to its end, one that grew as far as
// its listed size.
void CopyBytes(int in, int out, std::int64_t size, const std::string& from,
               const std::string& to) {
  std::int64_t done = 0;
  while (size == 0 || done < size) {
    const std::size_t want =
        size == 0 ? (1 << 30) : static_cast<std::size_t>(size - done);
    const ssize_t count = RetryOnInterrupt([&] {
      return ::copy_file_range(in, nullptr, out, nullptr, want, 0);
    });
    if (count == 0) return;
    if (count > 0) {
      done += count;
      continue;
    }
    switch (errno) {
      case EXDEV:
      case EINVAL:
      case ENOSYS:
      case EOPNOTSUPP:
      case EBADF:
        return CopyByReading(in, out, size, done, from, to);
      case ENOSPC:
      case EDQUOT:
      case EFBIG:
        ThrowTransferError(to, errno);
      default:
        ThrowTransferError(from, errno);
    }
  }
}

// Copies bytes [from_offset, end) of `in` to the same place in `out`.
void CopyRange(int in, int out, off_t offset, off_t end,
               const std::string& from, const std::string& to) {
  bool by_reading = false;
  char buffer[1 << 16];
  while (offset < end) {
    const auto want = static_cast<std::size_t>(end - offset);
    ssize_t count;
    if (!by_reading) {
      loff_t in_at = offset;
      loff_t out_at = offset;
      count = RetryOnInterrupt(
          [&] { return ::copy_file_range(in, &in_at, out, &out_at, want, 0); });
      if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF)) {
        by_reading = true;
        continue;
      }
    } else {
      count = RetryOnInterrupt([&] {
        return ::pread(in, buffer, std::min(want, sizeof buffer), offset);
      });
      if (count > 0 && RetryOnInterrupt([&] {
                         return ::pwrite(out, buffer,
                                         static_cast<std::size_t>(count),
                                         offset);
                       }) != count) {
        ThrowTransferError(to, errno);
      }
    }
    if (count == 0) return;  // the file was cut short meanwhile
    if (count < 0) {
      ThrowTransferError(
          errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? to : from,
          errno);
    }
    offset += count;
  }
}

// A file with holes (a disk image, a preallocated download) keeps them:
// only its data is copied, each stretch at its offset, and the copy takes
// the size. False, with nothing written, where the system cannot tell
// data from holes.
bool CopySparse(int in, int out, std::int64_t size, const std::string& from,
                const std::string& to) {
  off_t offset = 0;
  while (offset < size) {
    const off_t data = ::lseek(in, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (offset == 0) return false;
      ThrowTransferError(from, errno);
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) ThrowTransferError(from, errno);
    CopyRange(in, out, data, std::min<off_t>(hole, size), from, to);
    offset = hole;
  }
  if (::ftruncate(out, size) != 0) ThrowTransferError(to, errno);
  return true;
}

timespec TimespecOf(FileTime time) {
  constexpr FileTime kBillion = 1000000000;
  FileTime seconds = time / kBillion;
  FileTime nanoseconds = time % kBillion;
  if (nanoseconds < 0) {
    --seconds;
    nanoseconds += kBillion;
  }
  timespec result{};
  result.tv_sec = static_cast<std::time_t>(seconds);
  result.tv_nsec = static_cast<long>(nanoseconds);
  return result;
}

}  // namespace

std::string PosixFileSystem::ReadFileBytes(const std::string& path) {
  const Place place = PlaceOf(path);
  FileDescriptor fd(OpenForReading(place.folder, place.name, path));
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) ThrowTransferError(path, errno);
  // Linux opens a folder for reading; refusing it here makes it fail at the
  // open, as it does where folders cannot be opened as files.
  if (S_ISDIR(info.st_mode)) ThrowOpenError(path, EISDIR);
  // A pipe could block or never end, a device (/dev/zero) never ends.
  if (!S_ISREG(info.st_mode)) throw NotRegularFileError(path);
  return ReadOpenFile(path, fd, info.st_size);
}

// The listing's look-up stands in for one of the opened file: a file put
// in the listed one's place meanwhile is read no further than the listed
// size, and never waited for.
std::string PosixFileSystem::ReadListedFile(const std::string& path,
                                            const FileFacts& facts) {
  if (facts.kind != FileFacts::Kind::kFile) return ReadFileBytes(path);
  const Place place = PlaceOf(path);
  FileDescriptor fd(OpenForReading(place.folder, place.name, path));
  return ReadOpenFile(path, fd, facts.size);
}

std::string PosixFileSystem::ReadFilePart(const std::string& path,
                                          std::int64_t offset,
                                          std::size_t size) {
  // A size of 0 would read to the end.
  if (size == 0) return {};
  const Place place = PlaceOf(path);
  FileDescriptor fd(OpenForReading(place.folder, place.name, path));
  if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) == -1) {
    ThrowTransferError(path, errno);
  }
  return ReadOpenFile(path, fd, static_cast<std::int64_t>(size));
}

void PosixFileSystem::SaveTextFile(const std::string& path,
                                   const std::string& text, SaveMode mode) {
  if (mode == SaveMode::kCreate) {
    if (SaveNewFile(path, text)) return;
    // A file of that name has appeared: it is replaced as usual.
  }
  struct stat target;
  ReplaceFile(path, text, mode,
              StatPath(path, &target) ? FactsOf(target) : FileFacts{});
}

void PosixFileSystem::ReplaceLookedUpFile(const std::string& path,
                                          const std::string& text,
                                          const FileFacts& target) {
  ReplaceFile(path, text, SaveMode::kReplace, target);
}

void PosixFileSystem::ReplaceFile(const std::string& path,
                                  const std::string& text, SaveMode mode,
                                  const FileFacts& target) {
  const bool exists = target.kind != FileFacts::Kind::kMissing;
  if (target.kind == FileFacts::Kind::kFolder) ThrowOpenError(path, EISDIR);
  // The superuser may write a file without write bits; this class refuses,
  // so a read-only file behaves the same for every user.
  if (exists && target.read_only) ThrowOpenError(path, EACCES);

  // A new file gets the mode of any new file (0666 less the mask, which the
  // system applies); a replaced one keeps its own.
  TemporaryFile temporary(
      path, exists ? std::optional<mode_t>(target.permissions) : std::nullopt);
  if (!temporary.created()) ThrowOpenError(path, errno);
  WriteAll(temporary.fd(), path, text);
  if (mode == SaveMode::kDurable && ::fsync(temporary.fd()) != 0) {
    ThrowTransferError(path, errno);
  }
  // Pages are not synced: a page that a power cut tore is rebuilt by the
  // next run, and a sync per page would make a full build many times
  // slower. The rename still guarantees that readers see either the old or
  // the new file.
  if (temporary.Close() != 0) ThrowTransferError(path, errno);
  // Held open across the rename, the replaced file is freed when this
  // descriptor closes, on the closer's threads, instead of inside the rename.
  // Without a descriptor (none left, say) the rename frees it as usual.
  FileDescriptor replaced(exists ? HoldFile(path) : -1);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    ThrowOpenError(path, errno);
  }
  if (replaced.get() >= 0) closer_.Close(replaced.Release());
  temporary.Keep();
  if (mode == SaveMode::kDurable) SyncFolderOf(path);
}

// O_PATH neither reads nor touches the file; O_NOFOLLOW holds a symbolic
// link itself, which is what a rename replaces.
int PosixFileSystem::HoldFile(const std::string& path) {
  const Place place = PlaceOf(path);
  if (place.open == nullptr) return -1;
  if (!place.open->hold_replaced) {
    struct statfs file_system;
    place.open->hold_replaced = ::fstatfs(place.folder, &file_system) == 0 &&
                                file_system.f_type == EXT4_SUPER_MAGIC;
  }
  if (!*place.open->hold_replaced) return -1;
  return RetryOnInterrupt([&] {
    return ::openat(place.folder, place.name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  });
}

bool PosixFileSystem::SaveNewFile(const std::string& path,
                                  const std::string& text) {
  const Place place = PlaceOf(path);
  const int raw_fd = RetryOnInterrupt([&] {
    return ::openat(place.folder, place.name,
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  });
  if (raw_fd == -1) {
    if (errno == EEXIST) return false;
    ThrowOpenError(path, errno);
  }
  // From here the file is ours: a failed write removes it, so no partial
  // page stays under the page's name.
  FileDescriptor fd(raw_fd);
  try {
    WriteAll(fd.get(), path, text);
    if (fd.Close() != 0) ThrowTransferError(path, errno);
  } catch (...) {
    ::unlinkat(place.folder, place.name, 0);
    throw;
  }
  return true;
}

FileFacts PosixFileSystem::GetFileFacts(const std::string& path) {
  struct stat info;
  if (path.empty()) return MissingFacts(ENOENT);
  const Place place = PlaceOf(path);
  if (::fstatat(place.folder, place.name, &info, 0) != 0) {
    return MissingFacts(errno);
  }
  return FactsOf(info);
}

bool PosixFileSystem::IsFolder(const std::string& path) {
  struct stat info;
  return StatPath(path, &info) && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::MakeFolder(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool PosixFileSystem::RemoveFile(const std::string& path, int* error) {
  struct stat info;
  int reason = 0;
  if (!StatPath(path, &info)) {
    reason = errno;
  } else if (S_ISDIR(info.st_mode)) {
    reason = EISDIR;
  } else if ((info.st_mode & kWriteBits) == 0) {
    reason = EACCES;
  } else if (::unlink(path.c_str()) != 0) {
    reason = errno;
  }
  if (error != nullptr) *error = reason;
  return reason == 0;
}

std::vector<ListItem> PosixFileSystem::ListFolder(const std::string& folder,
                                                  const std::string& pattern,
                                                  std::uint32_t mask) {
  std::vector<ListItem> items;
  VisitFolder(folder, pattern, mask,
              [&](ListItem& item) { items.push_back(std::move(item)); });
  SortListing(items);
  return items;
}

void PosixFileSystem::VisitFolder(const std::string& folder,
                                  const std::string& pattern,
                                  std::uint32_t mask,
                                  const ItemVisitor& visit) {
  if (folder.empty()) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()),
                                          &::closedir);
  if (!dir) {
    // Nothing there is no error; anything else must not pass for an empty
    // folder, or its pages would silently drop out of the site.
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw FileAccessError(folder, errno, true, Error::Step::kOpen);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        throw FileAccessError(folder, errno, true, Error::Step::kTransfer);
      }
      break;
    }
    const char* name = entry->d_name;
    if (!MatchesPattern(name, pattern)) continue;
    // The folder itself and its parent are folders; a look-up would tell
    // nothing a caller uses, at two calls a listing.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      if (PassesMask(kFolder, mask)) {
        ListItem item(name, kFolder,
                      FileFacts{.kind = FileFacts::Kind::kFolder});
        visit(item);
      }
      continue;
    }
    struct stat info;
    // Links are followed. An entry that is gone (a dangling link, a link
    // loop, or an item deleted since the folder was read) is left out, as
    // IsFile and IsFolder would not see it either; any other failure (a
    // folder that may be read but not searched) is the folder's error.
    if (::fstatat(::dirfd(dir.get()), name, &info, 0) != 0) {
      if (errno == ENOENT || errno == ELOOP) continue;
      throw FileAccessError(folder, errno, true, Error::Step::kTransfer);
    }
    const FileFacts facts = FactsOf(info);
    std::uint32_t attributes =
        facts.kind == FileFacts::Kind::kFolder ? kFolder : kArchive;
    if (IsLink(::dirfd(dir.get()), *entry)) attributes |= kLink;
    if (name[0] == '.') attributes |= kHidden;
    if (facts.read_only) attributes |= kReadOnly;
    if (PassesMask(attributes, mask)) {
      ListItem item(name, attributes, facts);
      visit(item);
    }
  }
}

void PosixFileSystem::RemoveTemporaryFiles(
    const std::string& folder, const std::vector<std::string>& patterns) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(
      ::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Only hidden names can be temporary ones; the others cost no more
    // than this test.
    if (entry->d_name[0] != '.' ||
        std::none_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) {
                       return IsTemporaryFileName(entry->d_name, pattern);
                     })) {
      continue;
    }
    ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

std::string PosixFileSystem::RealPath(const std::string& path) {
  if (path.empty()) return {};
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr),
                                              &std::free);
  return real ? std::string(real.get()) : std::string();
}

void PosixFileSystem::CopyFile(const std::string& from,
                               const FileFacts& source, const std::string& to,
                               const FileFacts& target) {
  const bool exists = target.kind != FileFacts::Kind::kMissing;
  if (target.kind == FileFacts::Kind::kFolder) ThrowOpenError(to, EISDIR);
  if (exists && target.read_only) ThrowOpenError(to, EACCES);
  const Place place = PlaceOf(from);
  FileDescriptor in(OpenForReading(place.folder, place.name, from));
  // What the listing saw may have been replaced since by a folder, a pipe
  // or a device, none of which is copied.
  struct stat info;
  if (::fstat(in.get(), &info) != 0) ThrowTransferError(from, errno);
  if (S_ISDIR(info.st_mode)) ThrowOpenError(from, EISDIR);
  if (!S_ISREG(info.st_mode)) throw NotRegularFileError(from);

  TemporaryFile temporary(
      to, exists ? std::optional<mode_t>(target.permissions) : std::nullopt);
  if (!temporary.created()) ThrowOpenError(to, errno);
  const bool has_holes =
      static_cast<std::int64_t>(info.st_blocks) * 512 < info.st_size;
  if (!has_holes ||
      !CopySparse(in.get(), temporary.fd(), source.size, from, to)) {
    CopyBytes(in.get(), temporary.fd(), source.size, from, to);
  }
  if (in.Close() != 0) ThrowTransferError(from, errno);
  // The copy's time is the source's: one look-up of each side then tells
  // whether the copy is current.
  const timespec times[2] = {{0, UTIME_OMIT}, TimespecOf(source.time)};
  if (::futimens(temporary.fd(), times) != 0) ThrowTransferError(to, errno);
  if (temporary.Close() != 0) ThrowTransferError(to, errno);
  FileDescriptor replaced(exists ? HoldFile(to) : -1);
  if (::rename(temporary.path().c_str(), to.c_str()) != 0) {
    ThrowOpenError(to, errno);
  }
  if (replaced.get() >= 0) closer_.Close(replaced.Release());
  temporary.Keep();
}

bool PosixFileSystem::RemoveFolder(const std::string& path) {
  return !path.empty() && ::rmdir(path.c_str()) == 0;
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
