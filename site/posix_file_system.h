#ifndef TARNWELL_SITE_POSIX_FILE_SYSTEM_H_
#define TARNWELL_SITE_POSIX_FILE_SYSTEM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "site/background_closer.h"
#include "site/file_system.h"

namespace site {

// The FileSystem of a POSIX system. Paths are used as passed, with '/'
// separators. A name beginning with "." (other than "." and "..") is hidden;
// a file with no write bit in its mode is read-only, and this class refuses
// to write or delete it even for the superuser. Symbolic links are followed.
// SaveTextFile replaces a file atomically: a failed save leaves the old file
// whole and no temporary file behind. Temporary files are named
// ".NAME.XXXXXX" (TemporaryFileName in listing.h) in the file's folder.
// Reading refuses named pipes, sockets and devices before reading a byte.
//
// It keeps the last few folders it reached files in open, and reaches files
// in them by name alone, which spares the system a walk along the whole
// path at each call. A folder renamed or replaced meanwhile is therefore
// still the one the object opened: make one object per build run.
//
// On ext4, a file that a save replaces is freed on a background thread,
// which the destructor waits for: on a disk that is told of each freed block
// at once, freeing a file takes as long as writing one.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;

  using FileSystem::SaveTextFile;

  std::string ReadFileBytes(const std::string& path) override;
  std::string ReadFilePart(const std::string& path, std::int64_t offset,
                           std::size_t size) override;
  std::string ReadListedFile(const std::string& path,
                             const FileFacts& facts) override;
  void SaveTextFile(const std::string& path, const std::string& text,
                    SaveMode mode) override;
  void ReplaceLookedUpFile(const std::string& path, const std::string& text,
                           const FileFacts& target) override;
  FileFacts GetFileFacts(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  bool MakeFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path, int* error = nullptr) override;
  std::vector<ListItem> ListFolder(const std::string& folder,
                                   const std::string& pattern,
                                   std::uint32_t mask) override;
  void VisitFolder(const std::string& folder, const std::string& pattern,
                   std::uint32_t mask, const ItemVisitor& visit) override;
  void RemoveTemporaryFiles(const std::string& folder,
                            const std::vector<std::string>& patterns) override;
  std::string FullPath(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
  void CopyFile(const std::string& from, const FileFacts& source,
                const std::string& to, const FileFacts& target) override;
  bool RemoveFolder(const std::string& path) override;

 private:
  // A descriptor of the folder part of `path` (through "/", or the working
  // directory for a bare name) and the rest of `path`. The descriptor is
  // AT_FDCWD with the whole path when the folder cannot be opened, so every
  // error is the path's own.
  struct OpenFolder;
  struct Place {
    int folder;
    const char* name;
    OpenFolder* open = nullptr;  // the folder's, when it is held open
  };
  Place PlaceOf(const std::string& path);

  struct OpenFolder {
    std::string path;  // as passed, through its last '/'
    int fd = -1;
    unsigned last_use = 0;
    // Whether a file replaced in this folder is held across the rename and
    // freed by `closer_`: on ext4, where freeing it inside the rename waits
    // for the disk when it is mounted with "discard". Nowhere else was that
    // measured, and NFS or FUSE would keep a hidden stand-in of a held file
    // (".nfsXXXX", ".fuse_hiddenXXXX") beside the pages. Asked the file
    // system once, at the first save in the folder: most folders a build
    // opens it only looks into.
    std::optional<bool> hold_replaced;
  };
  static constexpr int kOpenFolders = 4;
  OpenFolder open_folders_[kOpenFolders];
  unsigned uses_ = 0;

  // Frees the files that saves replace (see BackgroundCloser). Two threads
  // keep two frees waiting on the disk at once; the limit keeps the held
  // descriptors far below the process's limit (64 of the usual 1024), and
  // under a low limit the files are freed at once, as the rename frees them.
  BackgroundCloser closer_{2, BackgroundCloser::LimitForThisProcess(64)};

  // A descriptor that keeps the file at `path` from being freed while it is
  // open, or -1 (also where holding it is not wanted).
  int HoldFile(const std::string& path);

  // Replaces the file at `path`, whose facts are `target`, through a
  // temporary file (see SaveMode).
  void ReplaceFile(const std::string& path, const std::string& text,
                   SaveMode mode, const FileFacts& target);
  // Creates `path` anew with `text`; false, having written nothing, if a
  // file of that name exists. A failed write removes the file again.
  bool SaveNewFile(const std::string& path, const std::string& text);
};

}  // namespace site

#endif  // TARNWELL_SITE_POSIX_FILE_SYSTEM_H_
