#ifndef TARNWELL_PREVIEW_OPEN_BENEATH_H_
#define TARNWELL_PREVIEW_OPEN_BENEATH_H_

#include <string>

namespace preview {

// Opens the regular file `relative` below the folder `root` for reading and
// returns its descriptor, which the caller closes. Resolution never leaves
// `root`: a ".." or a symlink that leads out of it, anywhere on the path,
// makes the open fail. Returns -1 when the file does not exist, is not a
// regular file (a folder, a FIFO, a device) or lies outside `root`.
// Resolves in the kernel (openat2 with RESOLVE_BENEATH), which refuses
// absolute symlinks even when they point inside; where the kernel has no
// openat2 it falls back to OpenFileBeneathByRealPath.
int OpenFileBeneath(const std::string& root, const std::string& relative);

// The same by resolving the whole path with realpath and checking that the
// result lies below the resolved `root`; absolute symlinks that point
// inside are followed.
int OpenFileBeneathByRealPath(const std::string& root,
                              const std::string& relative);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_OPEN_BENEATH_H_
