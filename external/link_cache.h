#ifndef TARNWELL_EXTERNAL_LINK_CACHE_H_
#define TARNWELL_EXTERNAL_LINK_CACHE_H_

// What hosts answered in earlier checks, kept in the user's cache folder so
// that a check soon after asks no host again.

#include <chrono>
#include <ctime>
#include <string>
#include <unordered_map>

#include "external/verdict.h"

namespace site {
class FileSystem;
}

namespace external {

class LinkCache {
 public:
  // `path` is the cache file; results older than `max_age` at `now` are
  // forgotten. A zero age keeps nothing.
  LinkCache(std::string path, std::time_t now, std::chrono::seconds max_age)
      : path_(std::move(path)), now_(now), max_age_(max_age) {}

  // Reads the file, if there is one. A file this program did not write
  // whole, or cannot read, is ignored: the check asks again.
  void Load(site::FileSystem& fs);

  // The verdict kept for `key` (an address; an address and its fragment).
  const Verdict* Find(const std::string& key) const;
  // Keeps `verdict` for `key` when it is sure (fine, moved or broken); a
  // host that would not say is asked again next time.
  void Put(const std::string& key, const Verdict& verdict);

  // Writes the file through a temporary one, making its folder if need be.
  // Throws a file-access site::Error.
  void Save(site::FileSystem& fs) const;

 private:
  struct Entry {
    std::time_t checked;
    Verdict verdict;
  };
  std::string path_;
  std::time_t now_;
  std::chrono::seconds max_age_;
  std::unordered_map<std::string, Entry> entries_;
};

// $XDG_CACHE_HOME/tarnwell/external-links, or ~/.cache/tarnwell/... when
// XDG_CACHE_HOME is not an absolute path; "" with neither set.
std::string CachePath();

}  // namespace external

#endif  // TARNWELL_EXTERNAL_LINK_CACHE_H_
