#include "site/page_folders.h"

#include <algorithm>
#include <unordered_set>

#include "site/file_system.h"
#include "site/site_layout.h"

namespace site {
namespace {

// Folders pass; hidden ones (dot names) do not.
constexpr std::uint32_t kFolderMask = kFolder;

class FolderWalk {
 public:
  FolderWalk(FileSystem& fs, const std::function<bool()>& still_running)
      : fs_(fs), still_running_(still_running) {}

  // Adds `folder` and, depth first, the folders below it.
  bool Walk(const std::string& folder) {
    // A link back up would lead round for ever.
    const std::string real = fs_.RealPath(kInputDir + folder);
    if (!real.empty() && !seen_.insert(real).second) return true;
    folders_.push_back(folder);
    std::vector<std::string> below;
    for (const ListItem& item : fs_.ListFolder(kInputDir + folder, "*",
                                               kFolderMask)) {
      if (!still_running_()) return false;
      if (IsFolderItem(item)) below.push_back(folder + item.name + '/');
    }
    for (const std::string& next : below) {
      if (!Walk(next)) return false;
    }
    return true;
  }

  static bool IsFolderItem(const ListItem& item) {
    return (item.attributes & kFolder) && item.name != "." &&
           item.name != "..";
  }

  std::vector<std::string> folders_;

 private:
  FileSystem& fs_;
  const std::function<bool()>& still_running_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

std::optional<std::vector<std::string>> ListPageFolders(
    FileSystem& fs, Layout layout, const std::function<bool()>& still_running) {
  FolderWalk walk(fs, still_running);
  if (layout == Layout::kFolders) {
    if (!walk.Walk("")) return std::nullopt;
    return std::move(walk.folders_);
  }
  std::vector<std::string> folders;
  for (const ListItem& item : fs.ListFolder(kInputDir, "*", kFolderMask)) {
    if (!still_running()) return std::nullopt;
    if (FolderWalk::IsFolderItem(item)) folders.push_back(item.name + '/');
  }
  return folders;
}

std::string PathToRoot(std::string_view folder) {
  std::string path;
  for (const char c : folder) {
    if (c == '/') path += "../";
  }
  return path;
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
