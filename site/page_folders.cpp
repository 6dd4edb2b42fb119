/*
 * Turns the layout into the list of input folders to build and does the string work on the paths
 * that follow from it: the way back to the root, the marker's replacement, and the check of names
 * read back.
 */
#include "site/page_folders.h"

#include "site/file_system.h"
#include "site/input_walk.h"
#include "site/site_layout.h"

namespace site {
namespace {

// Folders pass; hidden ones (dot names) do not.
constexpr std::uint32_t kFolderMask = kFolder;

// The POSIX listing reports "." and ".." as plain folders without the hidden bit, so the mask
// alone does not drop them.
bool IsFolderItem(const ListItem& item) {
  return (item.attributes & kFolder) && item.name != "." && item.name != "..";
}

}  // namespace

std::optional<std::vector<std::string>> ListPageFolders(
    FileSystem& fs, Layout layout, const std::function<bool()>& still_running) {
  if (layout == Layout::kFolders) {
    std::vector<std::string> folders;
    InputWalk walk(fs);
    std::string folder;
    std::vector<ListItem> pages;
    while (walk.Next(folder, pages)) {
      // An empty optional means stopped, unlike an empty list, which means no folders.
      if (!still_running()) return std::nullopt;
      folders.push_back(folder);
    }
    return folders;
  }
  std::vector<std::string> folders;
  for (const ListItem& item : fs.ListFolder(kInputDir, "*", kFolderMask)) {
    if (!still_running()) return std::nullopt;
    if (IsFolderItem(item)) folders.push_back(item.name + '/');
  }
  return folders;
}

std::string PathToRoot(std::string_view folder) {
  std::string path;
  // Counts slashes, so the final one matters: "en/macro/" gives "../../".
  for (const char c : folder) {
    if (c == '/') path += "../";
  }
  return path;
}

std::string WithRoot(std::string text, std::string_view root) {
  const std::string_view marker = kRootMarker;
  // The search resumes after the inserted root, so a marker inside `root` is not replaced again.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + root.size())) {
    text.replace(at, marker.size(), root);
  }
  return text;
}

bool IsOutputPath(std::string_view name, Layout layout) {
  if (name.empty() || name.front() == '/' ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  if (layout == Layout::kFlat) {
    return name.find('/') == std::string_view::npos && name != "." &&
           name != "..";
  }
  std::size_t start = 0;
  // With `<=`, a final slash is seen as an empty last part: "a/" gives "a", then "" at start 2,
  // and is refused.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace site
