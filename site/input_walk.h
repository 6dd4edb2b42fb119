#ifndef TARNWELL_SITE_INPUT_WALK_H_
#define TARNWELL_SITE_INPUT_WALK_H_

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "site/file_system.h"
#include "site/static_files.h"

namespace site {

// The walk of input/ in the folders layout, a folder at a time: one listing
// of a folder gives its pages, the folders below it and the files beside
// the pages, so each item is looked up once.
class InputWalk {
 public:
  explicit InputWalk(FileSystem& fs);

  // Lists the next folder: its path below input/ ("" first, then the
  // folders below it depth first, by name; each ending in '/') and its
  // pages (*.htm?, hidden ones too, as the flat layout takes them), in
  // listing order. False once every folder has been listed. Hidden folders
  // are not walked (but .well-known/); a link to a folder is followed unless it leads into
  // input/, whose folders are walked anyway, or to a folder walked
  // already. Throws the file-access Error of a folder that cannot be
  // listed.
  bool Next(std::string& folder, std::vector<ListItem>& pages);

  // The files beside the pages in the folders listed so far, and what was
  // skipped there with a reason to give, as the walk of static/ reports
  // them.
  std::vector<StaticItem>& assets() { return assets_; }

 private:
  // Whether the folder a link at `below` leads to is walked.
  bool FollowLink(const std::string& below);

  FileSystem& fs_;
  StaticItemSorter sorter_;
  std::vector<std::string> pending_;        // the folders to list, next last
  std::string input_real_;                  // input/'s real path, ending in '/'
  std::unordered_set<std::string> linked_;  // real paths of links followed
  std::vector<StaticItem> assets_;
};

// Walks input/ to its end and hands `visit` each file beside the pages, and
// each item skipped there with a reason, as InputWalk finds them.
void WalkInputAssets(FileSystem& fs,
                     const std::function<void(StaticItem)>& visit);

}  // namespace site

#endif  // TARNWELL_SITE_INPUT_WALK_H_
