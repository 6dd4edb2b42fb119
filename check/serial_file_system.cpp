/*
 * Each method takes the one mutex, passes its arguments unchanged to the wrapped file system, and
 * returns what that returns. Because every method shares the mutex, a long read or copy on one
 * thread makes calls through this object on the others wait, whatever path they name. Nothing is
 * cached or checked here.
 */
#include "check/serial_file_system.h"

namespace check {

using Lock = std::lock_guard<std::mutex>;

// The lock is released when the method is left, after the result has been made, and also when the
// wrapped call throws, so a failed read does not block the other threads.
std::string SerialFileSystem::ReadFileBytes(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.ReadFileBytes(path);
}

std::string SerialFileSystem::ReadListedFile(const std::string& path,
                                             const site::FileFacts& facts) {
  const Lock lock(mutex_);
  return fs_.ReadListedFile(path, facts);
}

void SerialFileSystem::SaveTextFile(const std::string& path,
                                    const std::string& text,
                                    site::SaveMode mode) {
  const Lock lock(mutex_);
  fs_.SaveTextFile(path, text, mode);
}

site::FileFacts SerialFileSystem::GetFileFacts(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.GetFileFacts(path);
}

bool SerialFileSystem::IsFolder(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.IsFolder(path);
}

bool SerialFileSystem::MakeFolder(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.MakeFolder(path);
}

bool SerialFileSystem::RemoveFile(const std::string& path, int* error) {
  const Lock lock(mutex_);
  return fs_.RemoveFile(path, error);
}

std::vector<site::ListItem> SerialFileSystem::ListFolder(
    const std::string& folder, const std::string& pattern,
    std::uint32_t mask) {
  const Lock lock(mutex_);
  return fs_.ListFolder(folder, pattern, mask);
}

// The mutex stays held for the whole visit, so `visit` must not call back into this object:
// std::mutex is not recursive. Slow work in it also holds up the other threads.
void SerialFileSystem::VisitFolder(const std::string& folder,
                                   const std::string& pattern,
                                   std::uint32_t mask,
                                   const ItemVisitor& visit) {
  const Lock lock(mutex_);
  fs_.VisitFolder(folder, pattern, mask, visit);
}

void SerialFileSystem::RemoveTemporaryFiles(
    const std::string& folder, const std::vector<std::string>& patterns) {
  const Lock lock(mutex_);
  fs_.RemoveTemporaryFiles(folder, patterns);
}

std::string SerialFileSystem::FullPath(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.FullPath(path);
}

std::string SerialFileSystem::RealPath(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.RealPath(path);
}

// One lock covers the whole copy, so no other call through this object can change either file
// midway.
void SerialFileSystem::CopyFile(const std::string& from,
                                const site::FileFacts& source,
                                const std::string& to,
                                const site::FileFacts& target) {
  const Lock lock(mutex_);
  fs_.CopyFile(from, source, to, target);
}

bool SerialFileSystem::RemoveFolder(const std::string& path) {
  const Lock lock(mutex_);
  return fs_.RemoveFolder(path);
}

}  // namespace check
