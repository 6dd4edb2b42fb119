#ifndef TARNWELL_SITE_FILE_FACTS_H_
#define TARNWELL_SITE_FILE_FACTS_H_

#include <cstdint>
#include <string>

namespace site {

// A file's last-write time in local time, packed in the DOS form
// (date << 16 | time: 2-second steps, years 1980 to 2107). Packed dates
// order like the times they stand for. 0 is never a file's date: the
// builder uses it for "no output page".
using FileDate = std::uint32_t;

// A last-modification time at the file system's full resolution:
// nanoseconds since the epoch. The freshness test compares these.
using FileTime = std::int64_t;

// What one look-up of a path tells (a stat, never an open). Taken once per
// file and page, so the builder never asks the disk twice about a file.
struct FileFacts {
  enum class Kind : std::uint8_t {
    kMissing,  // nothing there, or the look-up failed (see error)
    kFile,     // a regular file
    kFolder,
    kOther,  // a named pipe, socket or device: never read
  };

  Kind kind = Kind::kMissing;
  // No write bit in the mode: the file system refuses to replace or delete.
  bool read_only = false;
  FileTime time = 0;
  // The size in bytes, as the look-up found it.
  std::int64_t size = 0;
  // The permission bits of the mode (07777).
  std::uint32_t permissions = 0;
  // `time` has a DOS date: it lies in the years 1980 to 2107, local time.
  bool dos_dated = false;
  // For kMissing, the errno of the failed look-up (ENOENT, EACCES, ...).
  int error = 0;

  // True where IsFile is: an item that is not a folder and has a DOS date.
  bool IsDatedFile() const {
    return (kind == Kind::kFile || kind == Kind::kOther) && dos_dated;
  }
};

// The modification time of the file at `path` for the freshness test.
// Throws the date error of GetFileDate, with the reason ("No such file or
// directory", "Is a directory", "not a regular file", "date before 1980"),
// unless `facts` show a regular file dated 1980 to 2107.
FileTime RequireFileTime(const FileFacts& facts, const std::string& path);

}  // namespace site

#endif  // TARNWELL_SITE_FILE_FACTS_H_
