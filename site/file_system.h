#ifndef TARNWELL_SITE_FILE_SYSTEM_H_
#define TARNWELL_SITE_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace site {

// A file's last-write time in local time, packed in the DOS form
// (date << 16 | time: 2-second steps, years 1980 to 2107). Packed dates
// order like the times they stand for. 0 is never a file's date: the
// builder uses it for "no output page".
using FileDate = std::uint32_t;

// Attribute bits of a listed item, and the masks the builder lists with.
enum Attribute : std::uint32_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kFolder = 0x10,
  kArchive = 0x20,
};

struct ListItem {
  std::string name;  // the item's own name, without its folder
  std::uint32_t attributes = 0;

  bool operator==(const ListItem&) const = default;
};

// Everything the builder does to the disk. Abstract so tests can use an
// in-memory fake with injected failures; PosixFileSystem is the real one.
// Paths are passed exactly as the builder joins them ("./input/News/a.html").
// Read and write operations throw site::Error; the tests of existence,
// folder creation, deletion and listing never throw.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // The file's bytes exactly as stored. Throws a file-access Error.
  // LoadTextFile (text_file.h) applies the line rules on top.
  virtual std::string ReadFileBytes(const std::string& path) = 0;

  // Replaces the file with `text`, byte for byte. The folder must exist. A
  // failed write leaves the old file whole. Throws a file-access Error.
  virtual void SaveTextFile(const std::string& path,
                            const std::string& text) = 0;

  // The file's last-write date. Throws DateEncodeError for a missing file, a
  // folder, or a date outside 1980 to 2107.
  virtual FileDate GetFileDate(const std::string& path) = 0;

  // True for an existing item that is not a folder and has a DOS date.
  virtual bool IsFile(const std::string& path) = 0;
  // True when `path`, with or without a trailing separator, is a folder.
  virtual bool IsFolder(const std::string& path) = 0;
  // Creates one folder whose parent exists; false if that fails.
  virtual bool MakeFolder(const std::string& path) = 0;
  // Deletes one file; false for a read-only file, a folder, or a failure.
  virtual bool RemoveFile(const std::string& path) = 0;

  // The items of `folder` whose names match `pattern` ("*" or "*.htm?",
  // letter case ignored) and that `mask` lets through, sorted by name.
  // A missing folder yields nothing.
  virtual std::vector<ListItem> ListFolder(const std::string& folder,
                                           const std::string& pattern,
                                           std::uint32_t mask) = 0;

  // `path` resolved against the working directory, for messages.
  virtual std::string FullPath(const std::string& path) = 0;
};

}  // namespace site

#endif  // TARNWELL_SITE_FILE_SYSTEM_H_
