/*
 * Maps a request path to a file name in one pass over its segments, and tells from such a name
 * whether it is hidden. IsHiddenFile expects FileForRequestPath's result, which has no leading
 * slash.
 */
#include "preview/request_path.h"

namespace preview {

std::optional<std::string> FileForRequestPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string file;
  std::size_t start = 1;
  // At equality the path ends in '/', and the last segment is empty and dropped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") {
      if (!file.empty()) file.push_back('/');
      file.append(segment);
    }
    start = end + 1;
  }
  // A folder is never listed: its address serves its index page.
  const bool names_folder = path.back() == '/' || path.ends_with("/.") ||
                            file.empty();
  // "/a/." leaves "a" and gives "a/index.html"; "/" gives "index.html".
  if (names_folder) file += file.empty() ? "index.html" : "/index.html";
  return file;
}

bool IsHiddenFile(std::string_view file) {
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('/', start);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view segment = file.substr(start, end - start);
    // "a/.well-known" is hidden, since start is then 2.
    if (segment.starts_with('.') && !(start == 0 && segment == ".well-known")) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace preview
