#ifndef TARNWELL_TESTS_SUPPORT_TEMP_DIR_H_
#define TARNWELL_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace site {

// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only files included) when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // The folder's path, ending in '/'.
  const std::string& path() const { return path_; }
  // Writes a file below the folder, creating its folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;
};

// Runs the scope in another working directory and returns to the old one.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  ~ScopedWorkingDirectory();

 private:
  std::string old_;
};

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_TEMP_DIR_H_
