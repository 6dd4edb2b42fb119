#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace site {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Removes `path` with everything below it. A test may have taken the write
// or search bits from a folder, so each folder gets them back before its
// items are removed; a file's own bits do not matter for its removal.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), 0700);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) RemoveTree(path + "/" + name);
  ::rmdir(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (pattern.back() != '/') pattern.push_back('/');
  pattern += "tarnwell-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create", pattern);
  path_ = pattern + "/";
}

TempDir::~TempDir() { RemoveTree(path_.substr(0, path_.size() - 1)); }

void TempDir::Write(const std::string& relative,
                    const std::string& bytes) const {
  const std::filesystem::path full = path_ + relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  if (!out) Fail("cannot write", full.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Fail("cannot write", full.string());
}

std::string TempDir::Read(const std::string& relative) const {
  const std::string full = path_ + relative;
  std::ifstream in(full, std::ios::binary);
  if (!in) Fail("cannot read", full);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path) {
  char* old = ::getcwd(nullptr, 0);
  if (old == nullptr) Fail("cannot read the working directory", "");
  old_ = old;
  std::free(old);
  if (::chdir(path.c_str()) != 0) Fail("cannot change to", path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  if (::chdir(old_.c_str()) != 0) {
    // A destructor cannot throw; the next test would run in the wrong folder.
    std::abort();
  }
}

}  // namespace site
