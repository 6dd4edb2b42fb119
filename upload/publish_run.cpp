/*
 * Carries out a whole publish, from the settings to the exit status. RunPublish opens the target,
 * reads its manifest, lists both sides and has PlanPublish compare them; a dry run prints that
 * plan and stops. Otherwise it sends, removes, clears old temporary files and writes the manifest
 * last. Throughout, `current` follows what has been done so far, so a failure at any step can
 * still save a useful manifest. Failures of a step travel as TargetError to the end of RunPublish,
 * which turns them into a message and a status.
 */
#include "upload/publish_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "site/error.h"
#include "site/file_system.h"
#include "site/posix_file_system.h"
#include "upload/curl_target.h"
#include "upload/local_target.h"
#include "upload/manifest.h"
#include "upload/publish_plan.h"

namespace upload {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "tarnwell-build";
constexpr char kOutput[] = "output/";

// "12 B", "4.1 KB", "3.2 MB".
std::string Size(std::uint64_t bytes) {
  // Units are steps of 1024: 1536 bytes give "1.5 KB", and 1048575, one short of the next unit,
  // gives "1024.0 KB".
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B",
                  static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  }
  return text;
}

std::string Files(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " file" : " files");
}

std::string TargetName(const std::string& name) {
  return name.empty() ? "[publish]" : "[publish." + name + "]";
}

// "file:///srv/www/" as a folder of this machine, its %XX decoded.
std::string LocalFolder(const std::string& to) {
  const std::string encoded = to.substr(7);
  std::string folder;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // "%20" becomes a space; a '%' without two hex digits after it is kept as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size() &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
      folder +=
          static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop itself steps past the '%'.
      i += 2;
    } else {
      folder += encoded[i];
    }
  }
  return folder;
}

// Every regular file below output/, but the temporary names of a publish.
std::vector<LocalFile> ListOutput() {
  std::vector<LocalFile> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(kOutput, error);
       !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // is_regular_file follows links, so a link to a file needs the second test to be left out. An
    // error on one entry skips just that entry, as the increment resets it.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string path =
        it->path().lexically_relative(kOutput).generic_string();
    // A file here with the manifest's name would otherwise be sent over the target's own manifest.
    // IsCleanPath also keeps newlines out, which would break the manifest's one line a file.
    if (path.ends_with(".tarnwell-part") || path == kRemoteManifest ||
        !IsCleanPath(path)) {
      continue;
    }
    struct stat facts;
    if (::stat(it->path().c_str(), &facts) != 0) continue;
    // The time is held in whole nanoseconds: 2 s and 5 ns give 2000000005. The manifest stores the
    // same form, so the two compare exactly.
    files.push_back(
        {path, static_cast<std::uint64_t>(facts.st_size),
         static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 +
             facts.st_mtim.tv_nsec});
  }
  // A list cut short must not be used: the files absent from it would look deleted and be planned
  // for removal from the target.
  if (error) {
    throw TargetError("cannot list " + std::string(kOutput) + ": " +
                      error.message());
  }
  return files;
}

std::string Sha256(const LocalFile& file) {
  QFile in(QString::fromStdString(kOutput + file.path));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData reads the file through the device, so a large one need not be held in memory whole.
  if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in)) {
    throw TargetError("cannot read " + std::string(kOutput) + file.path);
  }
  return hash.result().toHex().toStdString();
}

// What the target holds in each folder output/ or the manifest has a file
// in, one listing a folder.
TargetListing ListTarget(Target& target, const std::vector<LocalFile>& files,
                         const Manifest& published) {
  // A set, so a folder with many files is still listed once.
  std::set<std::string> folders;
  for (const LocalFile& file : files) folders.insert(FolderOf(file.path));
  for (const auto& [path, file] : published) folders.insert(FolderOf(path));
  TargetListing listing;
  for (const std::string& folder : folders) {
    const std::optional<FolderFiles> found = target.ListFolder(folder);
    if (!found) continue;  // taken as the manifest says
    // Recorded even when the folder is empty, as this is what lets Agrees tell a missing file from
    // a folder that gave no listing.
    listing.folders.insert(folder);
    for (const auto& [name, size] : *found) {
      // Temporary files are kept apart from the sizes, with their full path, so that RunPublish
      // can remove them at the end.
      if (IsPartName(name)) {
        listing.parts.push_back(folder + name);
      } else {
        listing.sizes.emplace(folder + name, size);
      }
    }
  }
  return listing;
}

bool ReadLocalManifest(site::FileSystem& fs, const std::string& path,
                       Manifest& manifest) {
  // A missing file is the normal case before the first publish from here. The manifest is then
  // left as it was passed in.
  if (!site::IsFile(fs, path)) return false;
  try {
    return ParseManifest(fs.ReadFileBytes(path), manifest);
  } catch (const site::Error&) {
    return false;  // as good as none: the target's own one decides
  }
}

// Replaced through a temporary file and a rename, never written in place.
void WriteLocalManifest(site::FileSystem& fs, const std::string& path,
                        const Manifest& manifest) {
  try {
    fs.SaveTextFile(path, ManifestText(manifest), site::SaveMode::kReplace);
  } catch (const site::Error& error) {
    // Passed on as TargetError, the one type RunPublish catches and reports.
    throw TargetError("cannot write " + path + ": " + site::ErrorLine(error));
  }
}

// What a publish tells as it goes: one line that updates itself on a
// terminal, else a line a file.
class Progress {
 public:
  Progress(std::FILE* err, bool quiet, std::size_t files, std::uint64_t bytes)
      : err_(err),
        quiet_(quiet),
        terminal_(::isatty(::fileno(err)) == 1),
        files_(files),
        bytes_(bytes),
        start_(std::chrono::steady_clock::now()) {}

  void Sending(const LocalFile& file) {
    // The updating line is for terminals; elsewhere Sent writes one finished line a file instead.
    if (quiet_ || !terminal_) return;
    const double seconds = Seconds();
    // Only files already sent count, so the rate does not move during a large one. The check
    // avoids dividing by zero at the very start.
    const double rate = seconds > 0 ? sent_bytes_ / seconds : 0;
    // The carriage return and erase code overwrite the previous line. The file under way is sent_
    // + 1: with two sent of ten it shows [3/10].
    std::fprintf(err_, "\r\x1b[K[%zu/%zu] %s of %s, %s/s: %s", sent_ + 1,
                 files_, Size(sent_bytes_).c_str(), Size(bytes_).c_str(),
                 Size(static_cast<std::uint64_t>(rate)).c_str(),
                 file.path.c_str());
    // There is no newline to push the text out, so it is flushed by hand.
    std::fflush(err_);
  }

  void Sent(const LocalFile& file) {
    ++sent_;
    sent_bytes_ += file.size;
    if (quiet_ || terminal_) return;
    std::fprintf(err_, "sent %s (%s)\n", file.path.c_str(),
                 Size(file.size).c_str());
  }

  void Removed(const std::string& path) {
    if (quiet_) return;
    // Clears the updating line first, or the message would be written onto its end.
    End();
    std::fprintf(err_, "removed %s\n", path.c_str());
  }

  // Ends the updating line before anything else is said.
  void End() {
    // ended_ makes repeated calls harmless: the line is cleared once, though RunPublish, its error
    // path and Removed all call this.
    if (terminal_ && !quiet_ && sent_ > 0 && !ended_) {
      std::fputs("\r\x1b[K", err_);
      ended_ = true;
    }
  }

  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start_)
        .count();
  }

 private:
  std::FILE* const err_;
  const bool quiet_;
  const bool terminal_;
  const std::size_t files_;
  const std::uint64_t bytes_;
  const std::chrono::steady_clock::time_point start_;
  std::size_t sent_ = 0;
  std::uint64_t sent_bytes_ = 0;
  bool ended_ = false;
};

int Fail(std::FILE* err, const std::string& problem) {
  // Returns the failure status so that a caller can report and leave in one statement.
  std::fprintf(err, "%s: %s\n", kProgram, problem.c_str());
  return kPublishFailed;
}

}  // namespace

std::string LocalManifestPath(const std::string& target) {
  return target.empty() ? "upload.txt" : "upload-" + target + ".txt";
}

int RunPublish(const publish::SiteSettings& settings,
               const PublishOptions& options,
               const std::atomic<bool>& interrupted, std::FILE* out,
               std::FILE* err) {
  const auto found = std::find_if(
      settings.publish_targets.begin(), settings.publish_targets.end(),
      [&](const auto& target) { return target.name == options.target; });
  // Without a matching entry there is no address, so nothing is opened and the message shows what
  // to add.
  if (found == settings.publish_targets.end()) {
    return Fail(err, "tarnwell.toml has no " + TargetName(options.target) +
                         " with the address to publish to, such as: " +
                         TargetName(options.target) +
                         " to = \"sftp://you@example.org/var/www/html/\"");
  }
  const publish::SiteSettings::PublishTarget& target = *found;
  const std::string& shown = target.to;
  // A value from the options wins, and 0 is a real one that allows no removals; a negative one
  // leaves the choice to the target's settings.
  const int max_deletes =
      options.max_deletes >= 0 ? options.max_deletes : target.max_deletes;
  const std::string local_manifest = LocalManifestPath(target.name);
  site::PosixFileSystem fs;
  Manifest current;
  try {
    // Opened inside the try, so a target that cannot be opened is reported like any later failure.
    std::unique_ptr<Target> destination =
        options.open ? options.open(target)
        : target.to.starts_with("file://")
            ? OpenLocalTarget(LocalFolder(target.to))
            : OpenCurlTarget(target, options.home, interrupted);
    if (target.insecure && target.to.starts_with("ftp://") && !options.quiet) {
      std::fprintf(err,
                   "%s: %s sends the password in the clear (insecure = true "
                   "in tarnwell.toml)\n",
                   kProgram, shown.c_str());
    }
    // The target's own manifest is the truth; without one, what was last
    // published from here tells what may be removed, and everything is sent.
    Manifest published;
    // Stays false when the target has no manifest or one that does not parse; PlanPublish then
    // sends every file.
    bool known = false;
    if (const std::optional<std::string> text =
            destination->Fetch(kRemoteManifest)) {
      known = ParseManifest(*text, published);
    }
    if (!known) ReadLocalManifest(fs, local_manifest, published);
    std::vector<LocalFile> files = ListOutput();
    // Must come before the call below, which moves `files` away.
    const TargetListing listed = ListTarget(*destination, files, published);
    PublishPlan plan =
        PlanPublish(std::move(files), published, known, listed, Sha256);
    if (plan.disagreeing > 0 && !options.quiet) {
      std::fprintf(err,
                   "%s: %s on %s differ from what was published there "
                   "(changed or removed on the server): sent again\n",
                   kProgram, Files(plan.disagreeing).c_str(), shown.c_str());
    }

    // Up to here the target has only been read, so a dry run can stop without having changed
    // anything. The steps go to `out` and the summary to `err`, which keeps the list usable on its
    // own.
    if (options.dry_run) {
      for (const LocalFile& file : plan.send) {
        std::fprintf(out, "send %s (%s)\n", file.path.c_str(),
                     Size(file.size).c_str());
      }
      for (const std::string& path : plan.remove) {
        std::fprintf(out, "remove %s\n", path.c_str());
      }
      for (const std::string& path : listed.parts) {
        std::fprintf(out, "remove %s (left by a publish cut off)\n",
                     path.c_str());
      }
      std::fprintf(err,
                   "%s: a publish to %s would send %s (%s), remove %zu and "
                   "leave %zu unchanged; nothing was sent\n",
                   kProgram, shown.c_str(), Files(plan.send.size()).c_str(),
                   Size(plan.send_bytes).c_str(), plan.remove.size(),
                   plan.unchanged);
      if (plan.remove.size() > static_cast<std::size_t>(max_deletes)) {
        std::fprintf(err,
                     "%s: it would be refused: %zu removals, more than "
                     "max_deletes = %d\n",
                     kProgram, plan.remove.size(), max_deletes);
      }
      return kPublished;
    }
    // Checked before the first file is sent, so a refusal leaves the target as it was. With a
    // limit of 10, ten removals pass and eleven are refused. Leftover temporary files are not
    // counted.
    if (plan.remove.size() > static_cast<std::size_t>(max_deletes)) {
      return Fail(
          err, "refused: publishing would remove " + Files(plan.remove.size()) +
                   " from " + shown +
                   ", more than max_deletes = " + std::to_string(max_deletes) +
                   " allows; check that output/ is the site you mean "
                   "(see them with --dry-run), then allow it once with "
                   "--max-deletes " +
                   std::to_string(plan.remove.size()));
    }
    if (!options.quiet) {
      std::fprintf(err,
                   "%s: publishing to %s: %s to send (%s), %zu to "
                   "remove, %zu unchanged\n",
                   kProgram, shown.c_str(), Files(plan.send.size()).c_str(),
                   Size(plan.send_bytes).c_str(), plan.remove.size(),
                   plan.unchanged);
    }
    // What the target holds, step by step, so that a run cut short still
    // leaves a manifest true to it: the files left as they are take their
    // new times now, the others as each arrives or goes.
    if (known) current = published;
    // Holds views of the paths in plan.send, so that list must not change while this set is in
    // use.
    std::unordered_set<std::string_view> sending;
    for (const LocalFile& file : plan.send) sending.insert(file.path);
    for (const auto& [path, file] : plan.after) {
      // A file still to be sent keeps its old entry, if it has one, until its Put has succeeded.
      if (!sending.contains(path)) current[path] = file;
    }
    Progress progress(err, options.quiet, plan.send.size(), plan.send_bytes);
    const auto save = [&] { WriteLocalManifest(fs, local_manifest, current); };
    try {
      for (const LocalFile& file : plan.send) {
        // Looked at between files, when none is half done, so `current` matches the steps taken.
        if (interrupted) throw TargetError("interrupted");
        progress.Sending(file);
        destination->Put(file.path, kOutput + file.path);
        // Recorded after Put returns, never before: an entry for a file that failed to arrive
        // would make the next run take it as unchanged.
        current[file.path] = plan.after.at(file.path);
        progress.Sent(file);
      }
      progress.End();
      // Removals wait until everything is sent, so pages that linked to the old files have been
      // replaced by then.
      for (const std::string& path : plan.remove) {
        if (interrupted) throw TargetError("interrupted");
        destination->Remove(path);
        // Erased once the file is gone; if Remove throws, the entry stays and the next run tries
        // again.
        current.erase(path);
        progress.Removed(path);
      }
      // Temporary files of runs cut off, of files not sent again.
      for (const std::string& path : listed.parts) {
        if (interrupted) throw TargetError("interrupted");
        // The temporary file of something sent in this run has already been renamed away, which
        // Remove accepts as no failure.
        destination->Remove(path);
      }
      // Written after all other steps, and inside the try, so a failure here also goes through the
      // saving below.
      destination->PutText(kRemoteManifest, ManifestText(current));
    } catch (...) {
      progress.End();
      // The local copy is saved before the target is tried again, so it does not depend on the
      // connection.
      save();
      // The target may still take its manifest (a file it refused is not a
      // lost connection); if not, the next run sends those files again.
      try {
        destination->PutText(kRemoteManifest, ManifestText(current));
      } catch (const TargetError&) {
      }
      // Passes on the first error, the cause of the stop, and not one from the second attempt at
      // the manifest.
      throw;
    }
    save();
    if (!options.quiet) {
      std::fprintf(err,
                   "%s: published to %s: %zu sent (%s), %zu removed, "
                   "%zu unchanged, in %.1f s\n",
                   kProgram, shown.c_str(), plan.send.size(),
                   Size(plan.send_bytes).c_str(), plan.remove.size(),
                   plan.unchanged, progress.Seconds());
    }
    return kPublished;
  } catch (const TargetError& error) {
    // Asked before the error's own text is used, since an interrupt can also surface as a failed
    // transfer. Any TargetError after it counts as an interruption and gets that status.
    if (interrupted) {
      std::fprintf(err,
                   "%s: publishing to %s interrupted; the next publish "
                   "completes it\n",
                   kProgram, shown.c_str());
      return kPublishInterrupted;
    }
    return Fail(err, error.what());
  }
}

}  // namespace upload
