/*
 * Wraps one file system in another of the same interface, so that code taking a site::FileSystem
 * can be handed the shared one without knowing about threads. The protection lasts for one call: a
 * caller that asks for a file's facts and then reads it may find that another thread has acted in
 * between.
 */
#ifndef TARNWELL_CHECK_SERIAL_FILE_SYSTEM_H_
#define TARNWELL_CHECK_SERIAL_FILE_SYSTEM_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "site/file_system.h"

namespace check {

// A file system that lets one call at a time through to another, which
// promises nothing about threads: for threads that share it.
class SerialFileSystem final : public site::FileSystem {
 public:
  // Keeps a reference and does not own `fs`, which must outlive this object.
  explicit SerialFileSystem(site::FileSystem& fs) : fs_(fs) {}

  std::string ReadFileBytes(const std::string& path) override;
  std::string ReadListedFile(const std::string& path,
                             const site::FileFacts& facts) override;
  void SaveTextFile(const std::string& path, const std::string& text,
                    site::SaveMode mode) override;
  site::FileFacts GetFileFacts(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  bool MakeFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path, int* error = nullptr) override;
  std::vector<site::ListItem> ListFolder(const std::string& folder,
                                         const std::string& pattern,
                                         std::uint32_t mask) override;
  void VisitFolder(const std::string& folder, const std::string& pattern,
                   std::uint32_t mask, const ItemVisitor& visit) override;
  void RemoveTemporaryFiles(const std::string& folder,
                            const std::vector<std::string>& patterns) override;
  std::string FullPath(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
  void CopyFile(const std::string& from, const site::FileFacts& source,
                const std::string& to, const site::FileFacts& target) override;
  bool RemoveFolder(const std::string& path) override;

 private:
  site::FileSystem& fs_;
  // Holds back only calls made through this object; calls made straight to `fs_`, or through a
  // second wrapper of it, do not wait for this mutex.
  std::mutex mutex_;
};

}  // namespace check

#endif  // TARNWELL_CHECK_SERIAL_FILE_SYSTEM_H_
