/*
 * Keeps a published site in a folder of this machine, by plain file calls. A write goes through
 * Prepare, which makes the folders and gives the temporary name, then fills that file, then Commit
 * renames it over the old one. Because the temporary file lies in the same folder, the rename
 * stays on one file system and replaces the old file in a single step.
 */
#include "upload/local_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upload {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

class LocalTarget final : public Target {
 public:
  explicit LocalTarget(std::string folder) : folder_(std::move(folder)) {}

  std::optional<std::string> Fetch(const std::string& path) override {
    std::ifstream in(folder_ + path, std::ios::binary);
    if (!in) {
      // A file that does not exist is an answer and not a failure: a first publish finds no
      // manifest here.
      if (errno == ENOENT) return std::nullopt;
      throw TargetError("cannot read " + folder_ + path + ": " + Reason(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Put(const std::string& path, const std::string& local) override {
    const std::string part = Prepare(path);
    std::error_code error;
    // Overwriting matters because the temporary name is the same on each run, so one left by a run
    // cut short is replaced.
    fs::copy_file(local, part, fs::copy_options::overwrite_existing, error);
    if (error) {
      fs::remove(part, error);
      throw TargetError("cannot write " + part + ": " + error.message());
    }
    Commit(part, path);
  }

  void PutText(const std::string& path, const std::string& text) override {
    const std::string part = Prepare(path);
    {
      // The inner block ends the stream's life, so the file is closed before Commit renames it.
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out << text;
      // Buffered text may fail to reach the file until it is flushed, so the check comes after
      // this.
      out.flush();
      if (!out) {
        const int error = errno;
        std::remove(part.c_str());
        throw TargetError("cannot write " + part + ": " + Reason(error));
      }
    }
    Commit(part, path);
  }

  std::optional<FolderFiles> ListFolder(const std::string& folder) override {
    FolderFiles files;
    std::error_code error;
    fs::directory_iterator it(folder_ + folder, error);
    // A missing folder gives an empty list, not nullopt, so the files the manifest puts there
    // count as gone and are sent again.
    if (error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory) {
      return files;
    }
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      const std::uintmax_t size = it->file_size(error);
      // A file whose size cannot be read is left out; the next increment resets the error, so the
      // listing goes on.
      if (!error) files[it->path().filename().string()] = size;
    }
    if (error) {
      throw TargetError("cannot list " + folder_ + folder + ": " +
                        error.message());
    }
    return files;
  }

  void Remove(const std::string& path) override {
    if (::unlink((folder_ + path).c_str()) != 0 && errno != ENOENT) {
      throw TargetError("cannot remove " + folder_ + path + ": " +
                        Reason(errno));
    }
  }

 private:
  // Makes the folders of `path`; returns its temporary name.
  std::string Prepare(const std::string& path) {
    const fs::path folder = fs::path(folder_ + path).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      throw TargetError("cannot make folder " + folder.string() + ": " +
                        error.message());
    }
    return folder_ + PartPath(path);
  }

  void Commit(const std::string& part, const std::string& path) {
    if (std::rename(part.c_str(), (folder_ + path).c_str()) != 0) {
      // Saved first, as the removal below may change errno.
      const int error = errno;
      std::remove(part.c_str());
      throw TargetError("cannot put " + folder_ + path +
                        " in place: " + Reason(error));
    }
  }

  const std::string folder_;
};

}  // namespace

std::unique_ptr<Target> OpenLocalTarget(const std::string& folder) {
  struct stat facts;
  // Checked up front, since Prepare would otherwise create a missing target folder without a word.
  if (::stat(folder.c_str(), &facts) != 0) {
    throw TargetError("cannot publish to " + folder + ": " + Reason(errno));
  }
  if (!S_ISDIR(facts.st_mode)) {
    throw TargetError("cannot publish to " + folder + ": not a folder");
  }
  return std::make_unique<LocalTarget>(folder);
}

}  // namespace upload
