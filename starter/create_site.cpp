#include "starter/create_site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace starter {
namespace {

// The starter site's files, below this resource folder.
constexpr char kResourceRoot[] = ":/starter/site";

Created Failure(const std::string& what, const std::string& path) {
  return {Created::End::kFailed,
          "cannot " + what + " " + path + ": " + std::strerror(errno)};
}

// Whether `folder` holds no item at all (a hidden one counts); `readable`
// tells whether it could be listed, and errno why not.
bool IsEmptyFolder(const std::string& folder, bool& readable) {
  DIR* dir = opendir(folder.c_str());
  readable = dir != nullptr;
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

// Creates `path` and its missing parents, like mkdir -p; adds those it
// created to `made`.
bool MakeFolders(const std::string& path, std::vector<std::string>& made) {
  for (std::size_t slash = path.find('/', 1);;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty()) {
      if (mkdir(part.c_str(), 0777) == 0) {
        made.push_back(part);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (slash == std::string::npos) return true;
  }
}

// What CreateSite made so far, removed again unless it completes: a retry
// then finds the folder as it was, not half a site that is "not empty".
class MadeSoFar {
 public:
  MadeSoFar() = default;
  MadeSoFar(const MadeSoFar&) = delete;
  MadeSoFar& operator=(const MadeSoFar&) = delete;
  ~MadeSoFar() {
    if (kept_) return;
    const int error = errno;  // the failure's, for its message
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
      unlink(file->c_str());
    }
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      rmdir(folder->c_str());
    }
    errno = error;
  }

  std::vector<std::string>& folders() { return folders_; }
  void AddFile(std::string path) { files_.push_back(std::move(path)); }
  void Keep() { kept_ = true; }

 private:
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
  bool kept_ = false;
};

bool WriteFile(const std::string& path, const QByteArray& bytes,
               MadeSoFar& made) {
  // O_EXCL: a new site never overwrites anything.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  made.AddFile(path);
  const char* data = bytes.constData();
  for (qsizetype left = bytes.size(); left > 0;) {
    const ssize_t n = write(fd, data, static_cast<std::size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    data += n;
    left -= n;
  }
  return close(fd) == 0;
}

}  // namespace

Created CreateSite(const std::string& folder) {
  MadeSoFar made;
  // Failure() reads errno before `made` removes anything.
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return Failure("create the site in", folder);
    }
    bool readable = false;
    if (!IsEmptyFolder(folder, readable)) {
      if (!readable) return Failure("read", folder);
      return {Created::End::kNotEmpty, {}};
    }
  } else if (!MakeFolders(folder, made.folders())) {
    return Failure("create", folder);
  }
  const std::string root = folder.ends_with('/') ? folder : folder + "/";
  QDirIterator files(kResourceRoot, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString resource = files.next();
    const std::string relative =
        resource.mid(static_cast<qsizetype>(std::strlen(kResourceRoot)) + 1)
            .toStdString();
    const std::string path = root + relative;
    const std::string parent = path.substr(0, path.rfind('/'));
    if (!MakeFolders(parent, made.folders())) return Failure("create", parent);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
      errno = EIO;
      return Failure("read the starter's", relative);
    }
    if (!WriteFile(path, file.readAll(), made)) return Failure("write", path);
  }
  made.Keep();
  return {};
}

}  // namespace starter
