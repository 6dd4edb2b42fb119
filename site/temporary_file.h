#ifndef TARNWELL_SITE_TEMPORARY_FILE_H_
#define TARNWELL_SITE_TEMPORARY_FILE_H_

// Saving a file so that a failed or interrupted save leaves the old one
// whole: the bytes go to a temporary file beside it, which then takes its
// name.

#include <sys/types.h>

#include <optional>
#include <string>

namespace site {

// The temporary file a save writes before it takes the target's name: in the
// target's folder (so the rename stays on one file system), hidden, named
// by TemporaryFileName (listing.h), created with the file's final mode, and
// removed again unless the save got as far as the rename. `existing_mode` is
// the mode of the file it replaces; a new file takes 0666 less the mask.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, std::optional<mode_t> existing_mode);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // False when the file could not be made; errno says why.
  bool created() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file, which stays until the destructor unless kept.
  int Close();
  // The file has taken the target's name: the destructor leaves it.
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;  // -2: closed, but the file is still there
  int error_ = 0;
  bool kept_ = false;
};

// Writes all of `text`, retrying short writes. Throws the transfer error
// naming `path`.
void WriteAll(int fd, const std::string& path, const std::string& text);

// Flushes the folder holding `path`, so that a rename into it survives a
// power cut. A file system that cannot sync folders (EINVAL) has nothing
// to flush. Throws the transfer error naming `path`.
void SyncFolderOf(const std::string& path);

}  // namespace site

#endif  // TARNWELL_SITE_TEMPORARY_FILE_H_
