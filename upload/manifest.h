#ifndef TARNWELL_UPLOAD_MANIFEST_H_
#define TARNWELL_UPLOAD_MANIFEST_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace upload {

// What a publish sent of one file of output/.
struct PublishedFile {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // of the local file when it was sent
  std::string sha256;         // of its content, in lower-case hex
  bool operator==(const PublishedFile&) const = default;
};

// Every file this program published to a target, by its path below the
// target's folder ("guide/a.html"). Kept on the target (kRemoteManifest)
// and beside the register.
using Manifest = std::map<std::string, PublishedFile>;

// The manifest's name on the target: a dot-file the site never links.
inline constexpr char kRemoteManifest[] = ".tarnwell-published";

// One line a file, "sha256 size mtime path", after a first line that names
// the format.
std::string ManifestText(const Manifest& manifest);

// Reads ManifestText's form. Nothing when `text` is no manifest; a line that
// is not a clean path below the target's folder is left out.
bool ParseManifest(std::string_view text, Manifest& manifest);

// Whether `path` is one a publish may act on: relative, '/'-separated,
// without empty, "." or ".." segments, control characters or a backslash.
bool IsCleanPath(std::string_view path);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_MANIFEST_H_
