#ifndef TARNWELL_SITE_PAGE_FOLDERS_H_
#define TARNWELL_SITE_PAGE_FOLDERS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/site_settings.h"

namespace site {

class FileSystem;

using publish::Layout;

// The folders of input/ whose pages the build takes, as paths below input/
// ending in '/', in the order it takes them. The flat layout: each folder
// directly in input/, a category ("News/"). The folders layout: input/
// itself (""), then every folder below it at any depth, each followed by
// the folders it holds, by name (as InputWalk walks them). Hidden folders
// (dot names) are left out in both. Asks
// `still_running` before each folder listed and gives nothing once it says
// no. A folder that cannot be listed throws its file-access Error.
std::optional<std::vector<std::string>> ListPageFolders(
    FileSystem& fs, Layout layout, const std::function<bool()>& still_running);

// A page's category as the register and the index name it: its folder
// below input/ without the final '/' ("News", "en/macro"; "" for the pages
// directly in input/).
inline std::string_view CategoryOf(std::string_view folder) {
  return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

// The relative path from a page in `folder` (below output/, "" or ending
// in '/') to the top of output/: "" at the top, "../" one folder down.
std::string PathToRoot(std::string_view folder);

// `text` with each ###root### replaced by `root` (PathToRoot's, or "" for
// the top of output/).
std::string WithRoot(std::string text, std::string_view root);

// Whether `name`, read from a file the build wrote (the register, the
// published list), is a path the build may write below output/: no empty
// part, no part "." or "..", no NUL, not absolute. In the flat layout no
// part beyond one.
bool IsOutputPath(std::string_view name, Layout layout);

}  // namespace site

#endif  // TARNWELL_SITE_PAGE_FOLDERS_H_
