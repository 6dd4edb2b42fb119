/*
 * Keeps a file tree in memory and answers lookups, listings, reads and writes from it, so that
 * tests can arrange files, dates and failures without a disk. Entries sit in one ordered map under
 * their normalised path, and what lies below a folder is the run of keys that begins with the
 * folder's path and a slash. One group of methods sets up entries and the errors to raise; the
 * file operations then consult those errors and note the paths they handled in lists such as
 * files_read_ and files_written_. New entries are stamped with now_, which stands still during
 * these calls.
 */
#include "tests/support/fake_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "site/dos_date.h"
#include "site/listing.h"

namespace site {

namespace {

// Drops a single trailing slash so that "a" and "a/" share one key; "/" itself stays as it is.
std::string Normalize(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') {
    return path.substr(0, path.size() - 1);
  }
  return path;
}

// The folder holding a normalised path: "." for a bare name, "" for a name
// directly below "/".
std::string ParentOf(const std::string& normalized) {
  const std::string::size_type slash = normalized.rfind('/');
  if (slash == std::string::npos) return ".";
  return normalized.substr(0, slash);
}

// Whole seconds of a time, rounded down as the disk's seconds are.
std::int64_t SecondsOf(FileTime time) {
  const FileTime second = FakeFileSystem::kSecond;
  // Division rounds towards zero, so a negative remainder needs one second less: -1.5 seconds
  // divides to -1 and becomes -2.
  return time / second - (time % second < 0 ? 1 : 0);
}

}  // namespace

FakeFileSystem::FakeFileSystem()
    : now_(1709632800 * kSecond) {  // 2024-03-05 10:00:00
  // The current folder must exist from the start, since ParentOf gives "." for a bare name and
  // writes check that the parent is a folder.
  entries_["."].folder = true;
}

std::int64_t FakeFileSystem::now() const { return SecondsOf(now_); }

FakeFileSystem::Entry* FakeFileSystem::Find(const std::string& path) {
  const auto it = entries_.find(Normalize(path));
  return it == entries_.end() ? nullptr : &it->second;
}

const FakeFileSystem::Entry* FakeFileSystem::Find(
    const std::string& path) const {
  const auto it = entries_.find(Normalize(path));
  return it == entries_.end() ? nullptr : &it->second;
}

FakeFileSystem::Entry& FakeFileSystem::Require(const std::string& path) {
  Entry* entry = Find(path);
  if (entry == nullptr) {
    ADD_FAILURE() << "no file or folder " << path << " in the fake";
    static Entry dummy;
    dummy = Entry();
    return dummy;
  }
  return *entry;
}

bool FakeFileSystem::ParentIsFolder(const std::string& path) const {
  const std::string parent = ParentOf(Normalize(path));
  // A path such as "/a" has the parent "", which counts as a folder without having an entry.
  if (parent.empty()) return true;  // the root
  const Entry* entry = Find(parent);
  return entry != nullptr && entry->folder;
}

// Creates the parent folders as needed. On an entry that already exists, the read-only and hidden
// marks stay as they were.
void FakeFileSystem::AddFile(const std::string& path,
                             const std::string& bytes) {
  const std::string key = Normalize(path);
  const std::string parent = ParentOf(key);
  if (!parent.empty()) AddFolder(parent);
  Entry& entry = entries_[key];
  entry.folder = false;
  entry.special = false;
  entry.link.clear();
  entry.bytes = bytes;
  entry.time = now_;
}

void FakeFileSystem::AddSpecialFile(const std::string& path) {
  AddFile(path, "");
  Require(path).special = true;
}

void FakeFileSystem::AddFolder(const std::string& path) {
  // Walks up to the first folder that exists, then creates downwards.
  std::vector<std::string> missing;
  // With only "." present, "a/b/c" collects "a/b/c", "a/b" and "a", and the loop below creates
  // them in reverse, parents first.
  for (std::string key = Normalize(path); !key.empty() && !Find(key);
       key = ParentOf(key)) {
    missing.push_back(key);
    // The parent of "." is "." again, so without this stop the walk would not end if "." had been
    // deleted.
    if (key == ".") break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    Entry& entry = entries_[*it];
    entry.folder = true;
    entry.time = now_;
  }
  // An entry that was a file until now becomes a folder here.
  if (Entry* entry = Find(path)) entry->folder = true;
}

void FakeFileSystem::AddLink(const std::string& path,
                             const std::string& target) {
  AddFile(path, "");
  Require(path).link = target;
}

// Follows one link only: when the target is itself a link, that link's own entry is used.
std::string FakeFileSystem::Followed(const std::string& path) const {
  const Entry* entry = Find(path);
  return entry != nullptr && !entry->link.empty() ? entry->link : path;
}

void FakeFileSystem::SetDate(const std::string& path, std::int64_t seconds) {
  Require(path).time = seconds * kSecond;
}

void FakeFileSystem::SetTime(const std::string& path, FileTime nanoseconds) {
  Require(path).time = nanoseconds;
}

void FakeFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  Require(path).read_only = read_only;
}

void FakeFileSystem::SetHidden(const std::string& path, bool hidden) {
  Require(path).hidden = hidden;
}

// Stores the error that later reads of this path throw; an empty optional lifts it again.
void FakeFileSystem::FailReads(const std::string& path,
                               std::optional<Error> error) {
  if (error) {
    read_errors_.insert_or_assign(Normalize(path), *error);
  } else {
    read_errors_.erase(Normalize(path));
  }
}

void FakeFileSystem::FailWrites(const std::string& path,
                                std::optional<Error> error) {
  if (error) {
    write_errors_.insert_or_assign(Normalize(path), *error);
  } else {
    write_errors_.erase(Normalize(path));
  }
}

void FakeFileSystem::FailLookups(const std::string& path, int error_number) {
  if (error_number != 0) {
    lookup_errors_.insert_or_assign(Normalize(path), error_number);
  } else {
    lookup_errors_.erase(Normalize(path));
  }
}

void FakeFileSystem::FailListings(const std::string& folder,
                                  int error_number) {
  if (error_number != 0) {
    listing_errors_.insert_or_assign(Normalize(folder), error_number);
  } else {
    listing_errors_.erase(Normalize(folder));
  }
}

void FakeFileSystem::Delete(const std::string& path) {
  const std::string key = Normalize(path);
  entries_.erase(key);
  // The slash keeps siblings out: deleting "a" takes "a/b" along but leaves "ab" and "a.html".
  // This method adds nothing to files_removed_.
  const std::string prefix = key + "/";
  auto it = entries_.lower_bound(prefix);
  while (it != entries_.end() &&
         it->first.compare(0, prefix.size(), prefix) == 0) {
    it = entries_.erase(it);
  }
}

bool FakeFileSystem::Exists(const std::string& path) const {
  return Find(path) != nullptr;
}

std::string FakeFileSystem::Contents(const std::string& path) const {
  const Entry* entry = Find(path);
  if (entry == nullptr || entry->folder) {
    ADD_FAILURE() << "no file " << path << " in the fake";
    return {};
  }
  return entry->bytes;
}

std::int64_t FakeFileSystem::DateOf(const std::string& path) const {
  return SecondsOf(TimeOf(path));
}

FileTime FakeFileSystem::TimeOf(const std::string& path) const {
  const Entry* entry = Find(path);
  if (entry == nullptr) {
    ADD_FAILURE() << "no file or folder " << path << " in the fake";
    return 0;
  }
  return entry->time;
}

// Shared by GetFileFacts and ListFolder; it records nothing, so listing a folder does not count as
// looking up its files. Links are followed first, so a lookup error applies when it is set on the
// target's path.
FileFacts FakeFileSystem::FactsOf(const std::string& link_path) const {
  const std::string path = Followed(link_path);
  FileFacts facts;
  if (const auto it = lookup_errors_.find(Normalize(path));
      it != lookup_errors_.end()) {
    facts.error = it->second;
    return facts;
  }
  const Entry* entry = Find(path);
  if (entry == nullptr) {
    // For "a/b", ENOENT means that folder "a" exists without "b", and ENOTDIR that "a" is missing
    // or is a file.
    facts.error = ParentIsFolder(path) ? ENOENT : ENOTDIR;
    return facts;
  }
  // "a.html/" names no file, as on the real disk.
  if (!entry->folder && path.size() > 1 && path.back() == '/') {
    facts.error = ENOTDIR;
    return facts;
  }
  facts.kind = entry->folder    ? FileFacts::Kind::kFolder
               : entry->special ? FileFacts::Kind::kOther
                                : FileFacts::Kind::kFile;
  facts.read_only = entry->read_only;
  facts.time = entry->time;
  if (facts.kind == FileFacts::Kind::kFile) {
    facts.size = static_cast<std::int64_t>(entry->bytes.size());
  }
  facts.dos_dated =
      DosDateFromUtc(static_cast<std::time_t>(SecondsOf(entry->time)))
          .has_value();
  return facts;
}

std::string FakeFileSystem::ReadFileBytes(const std::string& path) {
  // Noted before any check, so failed attempts appear in the list too.
  files_read_.push_back(path);
  // Set errors are sought under the path as given, before a link is followed, unlike in FactsOf.
  if (const auto it = read_errors_.find(Normalize(path));
      it != read_errors_.end()) {
    throw it->second;
  }
  const Entry* entry = Find(Followed(path));
  if (entry == nullptr) {
    throw FileAccessError(path, ENOENT, ParentIsFolder(path));
  }
  if (entry->folder) throw FileAccessError(path, EISDIR, true);
  if (entry->special) throw NotRegularFileError(path);
  return entry->bytes;
}

// All checks come before the first change, so a save that throws leaves the entry and the lists
// untouched.
void FakeFileSystem::SaveTextFile(const std::string& path,
                                  const std::string& text, SaveMode mode) {
  if (!ParentIsFolder(path)) throw FileAccessError(path, ENOENT, false);
  Entry* entry = Find(path);
  if (entry != nullptr && entry->folder) {
    throw FileAccessError(path, EISDIR, true);
  }
  if (entry != nullptr && entry->read_only) {
    throw FileAccessError(path, EACCES, true);
  }
  if (const auto it = write_errors_.find(Normalize(path));
      it != write_errors_.end()) {
    throw it->second;
  }
  // A file counts as created only if it was absent; saving over an old one with kCreate adds
  // nothing here.
  if (mode == SaveMode::kCreate && entry == nullptr) {
    files_created_.push_back(path);
  }
  if (mode == SaveMode::kDurable) files_synced_.push_back(path);
  Entry& stored = entries_[Normalize(path)];
  // Starting from a fresh entry clears the link, special and hidden marks. Saving to a link
  // therefore puts a plain file in its place and leaves the target alone.
  stored = Entry();
  stored.bytes = text;
  stored.time = now_;
  files_written_.push_back(path);
}

FileFacts FakeFileSystem::GetFileFacts(const std::string& path) {
  files_looked_up_.push_back(path);
  return FactsOf(path);
}

bool FakeFileSystem::IsFolder(const std::string& path) {
  const Entry* entry = Find(path);
  return entry != nullptr && entry->folder;
}

// Makes one level only: it returns false when the path is taken or its parent is not a folder.
bool FakeFileSystem::MakeFolder(const std::string& path) {
  if (Find(path) != nullptr || !ParentIsFolder(path)) return false;
  Entry& entry = entries_[Normalize(path)];
  entry.folder = true;
  entry.time = now_;
  return true;
}

bool FakeFileSystem::RemoveFile(const std::string& path, int* error) {
  const Entry* entry = Find(path);
  const int reason = entry == nullptr   ? ENOENT
                     : entry->folder    ? EISDIR
                     : entry->read_only ? EACCES
                                        : 0;
  // The caller's variable is set on success as well, to 0.
  if (error != nullptr) *error = reason;
  if (reason != 0) return false;
  // For a link this removes the link's own entry; the target remains.
  entries_.erase(Normalize(path));
  files_removed_.push_back(path);
  return true;
}

std::vector<ListItem> FakeFileSystem::ListFolder(const std::string& folder,
                                                 const std::string& pattern,
                                                 std::uint32_t mask) {
  std::vector<ListItem> items;
  const std::string key = Normalize(folder);
  if (const auto it = listing_errors_.find(key); it != listing_errors_.end()) {
    throw FileAccessError(folder, it->second, true);
  }
  if (!IsFolder(key)) return items;
  // The two dot entries pass through the same pattern and mask as the rest.
  for (const char* dots : {".", ".."}) {
    if (MatchesPattern(dots, pattern) && PassesMask(kFolder, mask)) {
      items.push_back({dots, kFolder});
    }
  }
  // The root already ends in a slash; adding another would give "//", which matches no key such as
  // "/a".
  const std::string prefix = key == "/" ? key : key + "/";
  for (auto it = entries_.lower_bound(prefix);
       it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string name = it->first.substr(prefix.size());
    if (name.find('/') != std::string::npos) continue;  // deeper down
    const Entry& entry = it->second;
    if (!MatchesPattern(name, pattern)) continue;
    const FileFacts facts = FactsOf(it->first);
    if (facts.kind == FileFacts::Kind::kMissing) {
      // A link whose target is absent from an existing folder also ends here and is left out,
      // while other lookup errors fail the whole listing.
      if (facts.error == ENOENT) continue;  // gone meanwhile
      throw FileAccessError(folder, facts.error, true, Error::Step::kTransfer);
    }
    // Folder or file is decided by a link's target, whereas the link, hidden and read-only bits
    // come from the entry itself.
    std::uint32_t attributes =
        facts.kind == FileFacts::Kind::kFolder ? kFolder : kArchive;
    if (!entry.link.empty()) attributes |= kLink;
    // As on the real disk, a name beginning with "." is hidden too.
    if (entry.hidden || name[0] == '.') attributes |= kHidden;
    if (entry.read_only) attributes |= kReadOnly;
    if (PassesMask(attributes, mask)) {
      items.push_back({name, attributes, facts});
    }
  }
  SortListing(items);
  return items;
}

void FakeFileSystem::RemoveTemporaryFiles(
    const std::string& folder, const std::vector<std::string>& patterns) {
  const std::string key = Normalize(folder);
  const std::string prefix = key == "/" ? key : key + "/";
  // Matches are gathered first and erased afterwards, since erasing the entry under the iterator
  // would invalidate it.
  std::vector<std::string> doomed;
  for (auto it = entries_.lower_bound(prefix);
       it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string name = it->first.substr(prefix.size());
    if (name.find('/') == std::string::npos && !it->second.folder &&
        std::any_of(patterns.begin(), patterns.end(),
                    [&](const std::string& pattern) {
                      return IsTemporaryFileName(name, pattern);
                    })) {
      doomed.push_back(it->first);
    }
  }
  for (const std::string& path : doomed) {
    entries_.erase(path);
    files_removed_.push_back(path);
  }
}

// Both "a.html" and "./a.html" become "/site/a.html". The path need not exist.
std::string FakeFileSystem::FullPath(const std::string& path) {
  std::string rest = path;
  if (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return "/site/" + rest;
}

// Resolves one link and returns an empty string if nothing exists at the result. An absolute
// target is returned unchanged, as FullPath would put "/site/" in front of it.
std::string FakeFileSystem::RealPath(const std::string& path) {
  const std::string target = Normalize(Followed(path));
  if (Find(target) == nullptr) return {};
  if (target == ".") return "/site";
  return target.starts_with("/") ? target : FullPath(target);
}

void FakeFileSystem::CopyFile(const std::string& from, const FileFacts& source,
                              const std::string& to, const FileFacts& target) {
  (void)target;
  // The source is read before the target is checked, so a copy that fails on its target is still
  // noted in files_read_, and a read error wins over a write error.
  const std::string bytes = ReadFileBytes(from);
  if (!ParentIsFolder(to)) throw FileAccessError(to, ENOENT, false);
  const Entry* entry = Find(to);
  if (entry != nullptr && entry->folder) {
    throw FileAccessError(to, EISDIR, true);
  }
  if (entry != nullptr && entry->read_only) {
    throw FileAccessError(to, EACCES, true);
  }
  if (const auto it = write_errors_.find(Normalize(to));
      it != write_errors_.end()) {
    throw it->second;
  }
  Entry& stored = entries_[Normalize(to)];
  stored = Entry();
  stored.bytes = bytes;
  // The copy takes the time from the facts passed in, not from now_ as a save does.
  stored.time = source.time;
  files_written_.push_back(to);
}

bool FakeFileSystem::RemoveFolder(const std::string& path) {
  const Entry* entry = Find(path);
  if (entry == nullptr || !entry->folder) return false;
  const std::string key = Normalize(path);
  // The first key at or after "a/" settles whether "a" is empty, because all keys below the folder
  // sort together from there.
  const auto next = entries_.lower_bound(key + "/");
  if (next != entries_.end() && next->first.starts_with(key + "/")) {
    return false;
  }
  entries_.erase(key);
  files_removed_.push_back(path);
  return true;
}

}  // namespace site
