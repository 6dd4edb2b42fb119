#include "watch/site_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "site/site_layout.h"
#include "site/static_files.h"

namespace watch {
namespace {

// Everything that can change what a build reads. Not IN_ACCESS or IN_OPEN:
// the build reads the sources, and must not wake itself.
constexpr std::uint32_t kSourceEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// The names in the site folder whose events are changes; the build itself
// writes the others (output/, data.txt and its temporary files).
bool IsSourceFolderName(const char* name) {
  return std::strcmp(name, "input") == 0 ||
         std::strcmp(name, "templates") == 0 ||
         std::strcmp(name, "static") == 0;
}

// The settings file, saved in place or renamed over by an editor.
bool IsSettingsFileName(const char* name) {
  return std::strcmp(name, site::kSettingsFile + 2) == 0;  // past "./"
}

[[noreturn]] void ThrowSystemError(const std::string& what) {
  const int error = errno;
  if (error == ENOSPC) {
    throw std::system_error(
        error, std::generic_category(),
        what + ": the limit of inotify watches is reached "
               "(raise fs.inotify.max_user_watches)");
  }
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

SiteWatcher::SiteWatcher(int wake_fd) : wake_fd_(wake_fd) {
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) ThrowSystemError("cannot watch the site");
  try {
    Rescan();
  } catch (...) {
    close(inotify_fd_);
    throw;
  }
}

SiteWatcher::~SiteWatcher() { close(inotify_fd_); }

int SiteWatcher::AddWatch(const std::string& path, Role role) {
  // The site folder reports its entries coming and going, and files in it
  // written: of those only the settings file is a change.
  const std::uint32_t mask =
      role == Role::kSite ? (IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB)
                          : kSourceEvents;
  const int wd =
      inotify_add_watch(inotify_fd_, path.c_str(), mask | IN_ONLYDIR);
  if (wd >= 0) {
    roles_[wd] = role;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
    // A folder that is gone or cannot be read has nothing to watch; the
    // build reports it.
    ThrowSystemError("cannot watch " + path);
  }
  return wd;
}

void SiteWatcher::WatchInputTree(const std::string& below,
                                 std::unordered_set<int>& walked) {
  // A folder walked already in this scan (one a link leads back to) is not
  // walked again: the system gives one folder one watch.
  const int wd = AddWatch(site::kInputDir + below, Role::kInput);
  if (wd < 0 || !walked.insert(wd).second) return;
  const std::string folder = site::kInputDir + below;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Hidden folders hold no pages; a link may lead to a folder that does.
    if (name.empty() || name.front() == '.' ||
        (entry->d_type != DT_DIR && entry->d_type != DT_LNK &&
         entry->d_type != DT_UNKNOWN)) {
      continue;
    }
    try {
      WatchInputTree(below + name + '/', walked);
    } catch (...) {
      closedir(dir);
      throw;
    }
  }
  closedir(dir);
}

void SiteWatcher::WatchStaticTree(const std::string& below) {
  const std::string folder = site::kStaticDir + below;
  AddWatch(folder, Role::kStatic);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    // Links to folders are not published from, so not watched either.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (site::IsSkippedStaticName(entry->d_name)) continue;
    try {
      WatchStaticTree(below + entry->d_name + '/');
    } catch (...) {
      closedir(dir);
      throw;
    }
  }
  closedir(dir);
}

void SiteWatcher::Rescan() {
  AddWatch(".", Role::kSite);
  WatchStaticTree("");
  AddWatch(site::kTemplatesDir, Role::kSource);
  // Pages lie in folders of input/, at any depth in the folders layout.
  std::unordered_set<int> walked;
  WatchInputTree("", walked);
}

bool SiteWatcher::ReadEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool changed = false;
  bool rescan = false;
  for (;;) {
    const ssize_t n = read(inotify_fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;  // EAGAIN: nothing more pending
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: anything may have changed.
        changed = rescan = true;
        continue;
      }
      if (event->mask & IN_IGNORED) {
        roles_.erase(event->wd);
        continue;
      }
      const auto role = roles_.find(event->wd);
      if (role == roles_.end()) continue;
      const bool folder_came = (event->mask & IN_ISDIR) &&
                               (event->mask & (IN_CREATE | IN_MOVED_TO));
      switch (role->second) {
        case Role::kSite:
          if (event->len == 0) continue;
          if (IsSettingsFileName(event->name)) break;
          if (!IsSourceFolderName(event->name)) continue;
          rescan = true;
          break;
        case Role::kInput:
          rescan = rescan || folder_came;
          break;
        case Role::kSource:
          break;
        case Role::kStatic:
          if (event->len > 0 && site::IsSkippedStaticName(event->name)) {
            continue;
          }
          rescan = rescan || folder_came;
          break;
      }
      changed = true;
    }
  }
  // Watch new folders before their first pages arrive.
  if (rescan) Rescan();
  return changed;
}

bool SiteWatcher::WaitForChange(std::chrono::milliseconds settle,
                                std::chrono::milliseconds longest) {
  using Clock = std::chrono::steady_clock;
  bool changed = false;
  Clock::time_point deadline;  // once changed: the wait ends by then
  for (;;) {
    int timeout = -1;
    if (changed) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return true;  // changes go on: build anyway
      timeout = static_cast<int>(std::min(settle, left).count());
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("cannot watch the site");
    }
    if (fds[0].revents != 0) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
      return false;
    }
    if (ready == 0) return true;  // settled
    if (ReadEvents() && !changed) {
      changed = true;
      deadline = Clock::now() + longest;
    }
  }
}

}  // namespace watch
