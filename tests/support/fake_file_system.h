#ifndef TARNWELL_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_
#define TARNWELL_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "site/error.h"
#include "site/file_system.h"

namespace site {

// An in-memory FileSystem: a map of paths to files and folders, a clock
// that tests move forward, recorders of what was read, written and removed,
// and errors injected per path. Paths are kept as the builder passes them,
// less a trailing '/' ("./output/" and "./output" are one folder). The
// folder "." always exists. As on the real disk, an item whose name begins
// with "." is hidden, besides those marked with SetHidden. ListFolder yields
// "." and ".." as folders for a pattern that matches them, as the real listing
// does, and sorts like it. files_read_ records every read asked for, failed
// ones included; files_written_ and files_removed_ record only what was done.
// The clock and the file times run in nanoseconds, as on a real disk.
class FakeFileSystem : public FileSystem {
 public:
  static constexpr FileTime kSecond = 1000000000;

  FakeFileSystem();

  // The clock: read as UTC when packed into dates. Writes stamp files with
  // it. Starts at 2024-03-05 10:00:00.
  std::int64_t now() const;  // whole seconds since the epoch
  FileTime now_ns() const { return now_; }
  void Tick(int seconds = 1) { now_ += seconds * kSecond; }
  void TickNanoseconds(FileTime nanoseconds) { now_ += nanoseconds; }

  // Creates or replaces a file dated now; its folders are created too.
  void AddFile(const std::string& path, const std::string& bytes);
  // Creates a named pipe, socket or device: listed and dated like a file,
  // never readable.
  void AddSpecialFile(const std::string& path);
  // Creates a folder and its parents.
  void AddFolder(const std::string& path);
  // Creates a symbolic link to `target`, a path as the builder writes them
  // ("./input/a.html", "/etc/passwd"). Listings, look-ups and reads follow
  // it; the link's own date is now.
  void AddLink(const std::string& path, const std::string& target);
  // Sets the modification time, in whole seconds or in nanoseconds.
  void SetDate(const std::string& path, std::int64_t seconds);
  void SetTime(const std::string& path, FileTime nanoseconds);
  void SetReadOnly(const std::string& path, bool read_only = true);
  void SetHidden(const std::string& path, bool hidden = true);
  // The next reads (or writes) of `path` throw `error` until cleared.
  void FailReads(const std::string& path, std::optional<Error> error);
  void FailWrites(const std::string& path, std::optional<Error> error);
  // Look-ups of `path` fail with `error_number` (0 clears): GetFileFacts
  // gives kMissing, and a listing that meets it fails unless it is ENOENT.
  void FailLookups(const std::string& path, int error_number);
  // Listings of `folder` throw the file-access error of `error_number`
  // (0 clears), as an unreadable folder's would.
  void FailListings(const std::string& folder, int error_number);
  // Deletes a file or a folder with all it holds, as a user would by hand.
  void Delete(const std::string& path);

  bool Exists(const std::string& path) const;
  // The bytes of a file; fails the test if there is none.
  std::string Contents(const std::string& path) const;
  std::int64_t DateOf(const std::string& path) const;  // whole seconds
  FileTime TimeOf(const std::string& path) const;

  // Every path read, written or removed, in call order.
  std::vector<std::string> files_read_;
  std::vector<std::string> files_written_;
  std::vector<std::string> files_removed_;
  // The paths saved with SaveMode::kDurable, and with SaveMode::kCreate onto
  // no file, in call order.
  std::vector<std::string> files_synced_;
  std::vector<std::string> files_created_;
  // The paths whose facts were asked for (GetFileFacts).
  std::vector<std::string> files_looked_up_;

  using FileSystem::SaveTextFile;

  std::string ReadFileBytes(const std::string& path) override;
  void SaveTextFile(const std::string& path, const std::string& text,
                    SaveMode mode) override;
  FileFacts GetFileFacts(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  bool MakeFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path, int* error = nullptr) override;
  std::vector<ListItem> ListFolder(const std::string& folder,
                                   const std::string& pattern,
                                   std::uint32_t mask) override;
  void RemoveTemporaryFiles(const std::string& folder,
                            const std::vector<std::string>& patterns) override;
  std::string FullPath(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
  void CopyFile(const std::string& from, const FileFacts& source,
                const std::string& to, const FileFacts& target) override;
  bool RemoveFolder(const std::string& path) override;

 private:
  struct Entry {
    bool folder = false;
    std::string link;  // a symbolic link's target; empty for others
    bool special = false;  // a pipe, socket or device
    std::string bytes;
    FileTime time = 0;
    bool read_only = false;
    bool hidden = false;
  };

  FileFacts FactsOf(const std::string& path) const;

  Entry* Find(const std::string& path);
  const Entry* Find(const std::string& path) const;
  // `path` with a link at its end followed (one step, as tests need).
  std::string Followed(const std::string& path) const;
  Entry& Require(const std::string& path);
  bool ParentIsFolder(const std::string& path) const;

  std::map<std::string, Entry> entries_;  // keyed by normalised path
  // Injected errors live apart from the entries: a write may be made to fail
  // for a file that does not exist yet, or that the builder deletes first.
  std::map<std::string, Error> read_errors_;
  std::map<std::string, Error> write_errors_;
  std::map<std::string, int> lookup_errors_;
  std::map<std::string, int> listing_errors_;
  FileTime now_;
};

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_FAKE_FILE_SYSTEM_H_
