#ifndef TARNWELL_WATCH_SITE_WATCHER_H_
#define TARNWELL_WATCH_SITE_WATCHER_H_

#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace watch {

// Notices changes to the sources of the site in the working directory: the
// folders input/ and templates/ appearing or going, category folders
// appearing, going or being renamed, and pages and templates being written,
// created, removed, renamed or touched, and files under static/, at any
// depth, likewise (the names the build never publishes, such as an editor's
// swap files, are not changes), and the settings file tarnwell.toml. Uses
// one inotify watch per folder, so the number of pages costs nothing. The
// build's own writes (output/, data.txt) are not changes.
class SiteWatcher {
 public:
  // Starts watching. A wait ends early when `wake_fd` (an eventfd, not
  // owned) becomes readable. Throws std::system_error when inotify cannot be
  // used.
  explicit SiteWatcher(int wake_fd);
  SiteWatcher(const SiteWatcher&) = delete;
  SiteWatcher& operator=(const SiteWatcher&) = delete;
  ~SiteWatcher();

  // Watches the folders that exist now and were not watched yet. Throws
  // std::system_error when the system's limit of watches is reached.
  void Rescan();

  // Waits for a change, then until `settle` has passed without another one,
  // or `longest` has passed since the first change, whichever comes first:
  // changes that never stop still end the wait. Returns true then, or false
  // at once when the wake descriptor is readable (its count is consumed).
  // Folders that appear meanwhile are watched at once.
  bool WaitForChange(std::chrono::milliseconds settle,
                     std::chrono::milliseconds longest);

 private:
  enum class Role { kSite, kInput, kSource, kStatic };

  // Returns the watch descriptor, or -1 for a folder that is gone or
  // cannot be read.
  int AddWatch(const std::string& path, Role role);
  // Watches input/`below` and every folder under it but hidden ones, each
  // once: `walked` holds the watches of this scan.
  void WatchInputTree(const std::string& below,
                      std::unordered_set<int>& walked);
  // Watches static/`below` and every folder under it that the build
  // publishes from.
  void WatchStaticTree(const std::string& below);
  // Reads the pending events; returns whether any of them is a change.
  bool ReadEvents();

  int inotify_fd_ = -1;
  const int wake_fd_;
  std::unordered_map<int, Role> roles_;  // by watch descriptor
};

}  // namespace watch

#endif  // TARNWELL_WATCH_SITE_WATCHER_H_
