#ifndef TARNWELL_SITE_FILE_SYSTEM_H_
#define TARNWELL_SITE_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "site/file_facts.h"

namespace site {

// Attribute bits of a listed item, and the masks the builder lists with.
enum Attribute : std::uint32_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kFolder = 0x10,
  kArchive = 0x20,
  // A symbolic link: the listing gives the facts of what it points to.
  kLink = 0x400,
};

struct ListItem {
  ListItem() = default;
  ListItem(std::string item_name, std::uint32_t item_attributes,
           FileFacts item_facts = {})
      : name(std::move(item_name)),
        attributes(item_attributes),
        facts(item_facts) {}

  std::string name;  // the item's own name, without its folder
  std::uint32_t attributes = 0;
  // The item's facts as the listing looked them up (links followed), so a
  // caller needs no second look-up of a listed file.
  FileFacts facts;

  // The same entry: name and attributes agree. The facts are a snapshot.
  bool operator==(const ListItem& other) const {
    return name == other.name && attributes == other.attributes;
  }
};

// How SaveTextFile puts the bytes on the disk.
enum class SaveMode {
  // Written to a temporary file in the same folder that then takes the
  // file's name: a failed or interrupted save leaves the old file whole.
  kReplace,
  // For an output page that the caller found missing: created under its own
  // name, and removed again if the write fails. An interrupted save can
  // leave a partial file, so only a run whose next start rebuilds what it
  // wrote (no register file) may use it. Falls back to kReplace if a file
  // has appeared meanwhile.
  kCreate,
  // As kReplace, and flushed to the disk (the file, then its folder) before
  // the call returns: for the register file and the index page.
  kDurable,
};

// Everything the builder does to the disk. Abstract so tests can use an
// in-memory fake with injected failures; PosixFileSystem is the real one.
// Paths are passed exactly as the builder joins them ("./input/News/a.html").
// Read, write and listing operations throw site::Error; the tests of
// existence, folder creation and deletion never throw. The operations are
// what touches the disk; what can be told from them is a plain function
// below the class.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // The file's bytes exactly as stored. Throws a file-access Error, at once
  // for a named pipe, socket or device. LoadTextFile (text_file.h) applies
  // the line rules on top.
  virtual std::string ReadFileBytes(const std::string& path) = 0;
  // As ReadFileBytes, for a file that a listing has just looked up: `facts`
  // (a regular file's) stand in for a look-up of the opened file, so the
  // read costs one call less. At most `facts.size` bytes are read (a file
  // listed with size 0 to its end), without waiting, so whatever took the
  // file's place meanwhile can neither hang nor flood the read.
  virtual std::string ReadListedFile(const std::string& path,
                                     const FileFacts& facts) {
    (void)facts;
    return ReadFileBytes(path);
  }

  // Up to `size` bytes of the file from byte `offset` on, fewer only at its
  // end: for comparing a large file with a text piece by piece, neither
  // ever whole in memory. Throws a file-access Error.
  virtual std::string ReadFilePart(const std::string& path, std::int64_t offset,
                                   std::size_t size) {
    const std::string bytes = ReadFileBytes(path);
    if (offset >= static_cast<std::int64_t>(bytes.size())) return {};
    return bytes.substr(static_cast<std::size_t>(offset), size);
  }

  // Writes `text` to the file, byte for byte, as `mode` says. The folder
  // must exist. Throws a file-access Error.
  virtual void SaveTextFile(const std::string& path, const std::string& text,
                            SaveMode mode) = 0;
  void SaveTextFile(const std::string& path, const std::string& text) {
    SaveTextFile(path, text, SaveMode::kReplace);
  }

  // As SaveTextFile with SaveMode::kReplace, for a file whose facts the
  // caller has just taken: `target` stands in for the save's own look-up of
  // the file it replaces (a folder or read-only file refuses, a file's
  // permissions are kept).
  virtual void ReplaceLookedUpFile(const std::string& path,
                                   const std::string& text,
                                   const FileFacts& target) {
    (void)target;
    SaveTextFile(path, text, SaveMode::kReplace);
  }

  // The facts of `path` from one look-up, links followed. Never throws: a
  // failed look-up gives kMissing with its errno.
  virtual FileFacts GetFileFacts(const std::string& path) = 0;

  // True when `path`, with or without a trailing separator, is a folder.
  virtual bool IsFolder(const std::string& path) = 0;
  // Creates one folder whose parent exists; false if that fails.
  virtual bool MakeFolder(const std::string& path) = 0;
  // Deletes one file; false for a read-only file, a folder, or a failure,
  // with its errno in `*error` when asked (EACCES for a read-only file).
  virtual bool RemoveFile(const std::string& path, int* error = nullptr) = 0;

  // The items of `folder` whose names match `pattern` ("*" or "*.htm?",
  // letter case ignored) and that `mask` lets through, sorted by name.
  // A missing folder yields nothing; a folder that cannot be listed (no
  // permission, a read error, no descriptor left) throws a file-access Error
  // naming it.
  virtual std::vector<ListItem> ListFolder(const std::string& folder,
                                           const std::string& pattern,
                                           std::uint32_t mask) = 0;
  // Calls `visit` with each item ListFolder would give, in the folder's
  // own order and holding no listing: for a caller that takes each item
  // once, in any order, in a folder that may hold many. `visit` must not
  // call back into this file system; it may take the item's name. Throws
  // as ListFolder does.
  using ItemVisitor = std::function<void(ListItem&)>;
  virtual void VisitFolder(const std::string& folder,
                           const std::string& pattern, std::uint32_t mask,
                           const ItemVisitor& visit) {
    for (ListItem& item : ListFolder(folder, pattern, mask)) {
      visit(item);
    }
  }

  // Deletes the temporary files that interrupted saves (kReplace, kDurable)
  // of files named like one of `patterns` left in `folder`, and nothing
  // else, in one listing of the folder. Never throws: what cannot be listed
  // or deleted stays.
  virtual void RemoveTemporaryFiles(
      const std::string& folder, const std::vector<std::string>& patterns) = 0;

  // `path` resolved against the working directory, for messages.
  virtual std::string FullPath(const std::string& path) = 0;

  // The absolute path of what `path` names, every symbolic link on the way
  // followed and no "." or ".." left; empty when that cannot be found (a
  // dangling link, a loop). Never throws.
  virtual std::string RealPath(const std::string& path) = 0;

  // Copies the regular file at `from`, whose facts a listing has just
  // taken, to `to`, whose facts are `target` (kMissing for none): through a
  // temporary file in `to`'s folder that then takes its name, so a failed
  // or interrupted copy leaves the old file whole. The copy has the
  // modification time `source.time`; a replaced file keeps its permissions,
  // a new one gets those of any new file. The folder of `to` must exist.
  // Throws a file-access Error naming `from` when it cannot be read, `to`
  // when it cannot be written (a folder or a read-only file refuses).
  virtual void CopyFile(const std::string& from, const FileFacts& source,
                        const std::string& to, const FileFacts& target) = 0;

  // Deletes one empty folder; false if it is not there, not empty or the
  // deletion fails.
  virtual bool RemoveFolder(const std::string& path) = 0;
};

// What follows from one look-up (GetFileFacts) is not the file system's to
// answer again.

// True for an existing item that is not a folder and has a DOS date.
bool IsFile(FileSystem& fs, const std::string& path);

// The file's last-write date, local time. Throws DateEncodeError, with the
// reason, for a missing file, a folder, a pipe, socket or device, or a date
// outside 1980 to 2107.
FileDate GetFileDate(FileSystem& fs, const std::string& path);

}  // namespace site

#endif  // TARNWELL_SITE_FILE_SYSTEM_H_
