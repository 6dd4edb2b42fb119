#ifndef TARNWELL_PREVIEW_REQUEST_PATH_H_
#define TARNWELL_PREVIEW_REQUEST_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace preview {

// The file below the served folder that a request's decoded path names:
// "/" and any path ending in '/' name that folder's "index.html"; empty and
// "." segments are dropped, so "//etc/passwd" names "etc/passwd" below the
// served folder. Returns nothing for a path the server refuses outright: one
// that does not start with '/', holds a NUL byte or has a ".." segment.
// The result never starts with '/' and has no "." or ".." segment.
std::optional<std::string> FileForRequestPath(std::string_view path);

// Whether `file`, as FileForRequestPath gives it, has a segment starting
// with a dot (".env", ".git/config", a save's ".page.html.XXXXXX"): such
// files are not served. Only a first segment ".well-known" is allowed.
bool IsHiddenFile(std::string_view file);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_REQUEST_PATH_H_
