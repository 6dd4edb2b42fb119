#ifndef TARNWELL_UPLOAD_TARGET_H_
#define TARNWELL_UPLOAD_TARGET_H_

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace upload {

// A step on the target that failed: what, where, and the server's or the
// system's reason, ready for the user.
class TargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files of one folder of a target, by name, with their sizes.
using FolderFiles = std::map<std::string, std::uint64_t>;

// Where a publish sends the site. Paths are below the target's folder,
// '/'-separated ("guide/a.html"). Every step throws TargetError when it
// fails.
class Target {
 public:
  virtual ~Target() = default;

  // The file at `path`, or nothing when there is none.
  virtual std::optional<std::string> Fetch(const std::string& path) = 0;

  // Puts the local file `local` at `path`, making its folders: under a
  // temporary name in its folder first, then renamed over the old one, so
  // the target never serves a cut-short file.
  virtual void Put(const std::string& path, const std::string& local) = 0;

  // Puts `text` at `path`, as Put does.
  virtual void PutText(const std::string& path, const std::string& text) = 0;

  // Removes the file at `path`; one already gone is no failure.
  virtual void Remove(const std::string& path) = 0;

  // The files in `folder` ("" for the target's own, else "guide/"), not
  // its folders: none when there is no such folder; nothing when the
  // target gives no listing this program can read.
  virtual std::optional<FolderFiles> ListFolder(const std::string& folder) = 0;
};

// The temporary name a file is sent under, beside it: ".a.html.tarnwell-part"
// for "guide/a.html". The same every time, so the next publish replaces
// one a cut-off run left.
std::string PartPath(const std::string& path);

// The folder of `path`, with its '/' ("guide/" for "guide/a.html"), or ""
// for a file of the target's own folder.
std::string FolderOf(const std::string& path);

// Whether `name`, a file's own name, is such a temporary name.
bool IsPartName(const std::string& name);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_TARGET_H_
