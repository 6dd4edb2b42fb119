#include "site/static_files.h"

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "site/build_host.h"
#include "site/error.h"
#include "site/file_system.h"
#include "site/listing.h"
#include "site/site_layout.h"

namespace site {
namespace {

// Stands first in the list while a run is copying: a run that finds it knows
// the one before was cut short, and may have left temporary files.
constexpr char kUnfinishedLine[] = "/unfinished";
// What a listing of static/ lets through: files, folders and hidden ones
// (dot names), which are skipped but for those meant for the web server.
constexpr std::uint32_t kStaticMask = kFolder | kHidden;

// The folder part of a path below output/: "" or ending in '/'.
std::string FolderOf(const std::string& below) {
  const std::string::size_type slash = below.rfind('/');
  return slash == std::string::npos ? "" : below.substr(0, slash + 1);
}

// A line of the list that names a place below output/ the build may have
// written: no empty part, no part beginning with "." (which also keeps ".."
// out), so a hand-edited list cannot reach outside output/.
// `format` with each "%s" given a text. Messages are formatted whole: a
// literal appended in pieces is stored in pieces, and a piece such as
// "throug" reads to lintian as a misspelling.
template <typename... Texts>
std::string Formatted(const char* format, const Texts&... texts) {
  const int size = std::snprintf(nullptr, 0, format, texts.c_str()...);
  std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, texts.c_str()...);
  text.pop_back();
  return text;
}

bool IsListablePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // A NUL would end the name the system is given before the line does; no
  // file this build publishes has a control character or a backslash.
  if (std::any_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '\\';
      })) {
    return false;
  }
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || (part.front() == '.' && !IsPublishedDotName(part))) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// The published list: the files an earlier build copied to output/ from
// static/, and the folders below output/ that publishing created.
struct PublishedList {
  bool found = false;
  bool unfinished = false;
  std::set<std::string> files;    // "css/site.css"
  std::set<std::string> folders;  // "css/"
  // Lines that name no file below output/ (a hand edit, a broken disk):
  // never acted on.
  std::size_t ignored = 0;

  void Load(FileSystem& fs) {
    if (fs.GetFileFacts(kPublishedFile).kind != FileFacts::Kind::kFile) return;
    const std::string text = fs.ReadFileBytes(kPublishedFile);
    found = true;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start = end + 1;
      if (line == kUnfinishedLine) {
        unfinished = true;
      } else if (line.ends_with('/')) {
        line.remove_suffix(1);
        if (IsListablePath(line)) {
          folders.insert(std::string(line) + '/');
        } else {
          ++ignored;
        }
      } else if (IsListablePath(line)) {
        files.insert(std::string(line));
      } else if (!line.empty()) {
        ++ignored;
      }
    }
  }

  std::string Text(bool mark_unfinished) const {
    std::string text;
    if (mark_unfinished) text += std::string(kUnfinishedLine) + '\n';
    for (const std::string& file : files) text += file + '\n';
    for (const std::string& folder : folders) text += folder + '\n';
    return text;
  }

  bool operator==(const PublishedList& other) const {
    return files == other.files && folders == other.folders;
  }
};

// Walks static/ (or input/) depth first, sorting what each folder holds.
class StaticWalk {
 public:
  StaticWalk(FileSystem& fs, const char* root,
             const std::function<void(StaticItem)>& visit)
      : fs_(fs), sorter_(fs, root), root_(root), visit_(visit) {}

  void Walk(const std::string& below) {
    for (ListItem& item : fs_.ListFolder(root_ + below, "*", kStaticMask)) {
      const std::string name = item.name;
      if (sorter_.Take(below, item, visit_)) Walk(below + name + '/');
    }
  }

  const StaticItemSorter& sorter() const { return sorter_; }

 private:
  FileSystem& fs_;
  StaticItemSorter sorter_;
  const char* const root_;
  const std::function<void(StaticItem)>& visit_;
};

class Publishing {
 public:
  Publishing(FileSystem& fs, BuildHost& host, const PageAtName& page_at,
             std::vector<StaticItem>* input_assets)
      : fs_(fs), host_(host), page_at_(page_at), input_assets_(input_assets) {}

  bool Run() {
    const bool has_static =
        fs_.IsFolder(kStaticDir) || (input_assets_ && !input_assets_->empty());
    old_.Load(fs_);
    if (!has_static && !old_.found) return true;
    if (old_.ignored > 0) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "! Ignoring %zu line%s of %s that name%s no file below "
                    "./output/",
                    old_.ignored, old_.ignored == 1 ? "" : "s", kPublishedFile,
                    old_.ignored == 1 ? "s" : "");
      host_.AddLogLine(line);
    }
    const std::string list_path = kPublishedFile;
    fs_.RemoveTemporaryFiles("./", {list_path.substr(2)});
    std::vector<StaticItem> files = Collect();
    if (old_.unfinished) RemoveTemporaryCopies(files);
    new_.folders = old_.folders;
    for (const StaticItem& file : files) {
      if (!host_.StillRunning()) return false;
      Publish(file);
    }
    for (const std::string& file : old_.files) {
      if (new_.files.contains(file) || published_.contains(file)) continue;
      if (!host_.StillRunning()) return false;
      Unpublish(file);
    }
    SaveList();
    return true;
  }

 private:
  // The files to publish, in the walk's order; skipped items are logged.
  std::vector<StaticItem> Collect() {
    std::vector<StaticItem> files;
    // A file beside the pages wins over the file of static/ at its path.
    std::unordered_set<std::string> beside_pages;
    if (input_assets_) {
      for (const StaticItem& item : *input_assets_) {
        if (item.kind == StaticItem::Kind::kFile) {
          beside_pages.insert(item.below);
        }
      }
    }
    const auto take = [&](StaticItem item) {
      if (item.kind != StaticItem::Kind::kFile) {
        return Warn(item, SkipReason(item));
      }
      if (item.root == kStaticDir && beside_pages.contains(item.below)) {
        return Warn(item,
                    "output/" + item.below + " is " + kInputDir + item.below);
      }
      const std::string page = page_at_(item.below);
      if (!page.empty()) {
        return Warn(item, "output/" + item.below + " is " + page);
      }
      // A folder of static/ named like a page.
      for (std::size_t slash = item.below.find('/'); slash != std::string::npos;
           slash = item.below.find('/', slash + 1)) {
        const std::string folder = item.below.substr(0, slash);
        if (const std::string at = page_at_(folder); !at.empty()) {
          return Warn(item, "output/" + folder + " is " + at);
        }
      }
      published_.insert(item.below);
      files.push_back(std::move(item));
    };
    SayHiddenSkipped(WalkStaticFiles(fs_, take));
    if (input_assets_) {
      for (StaticItem& asset : *input_assets_) take(std::move(asset));
    }
    return files;
  }

  // Once a build, what of static/ was left out for a name beginning with
  // ".": a file put there on purpose (a .htpasswd) is not lost without a
  // word, nor published.
  void SayHiddenSkipped(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string shown;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
      shown += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > 3) {
      // Formatted whole: a short literal appended by itself is stored in
      // pieces, and " mor" reads as a misspelling to lintian.
      char rest[48];
      std::snprintf(rest, sizeof rest, " and %zu more", names.size() - 3);
      shown += rest;
    }
    host_.AddLogLine("! Not publishing " + shown +
                     ": of the names beginning with \".\", only .htaccess "
                     "and .well-known/ are published");
    host_.ScrollLogToEnd();
  }

  void Warn(const StaticItem& item, const std::string& reason) {
    host_.AddLogLine("! Not publishing " + std::string(item.root) + item.below +
                     ": " + reason);
    host_.ScrollLogToEnd();
  }

  // An unchanged copy has the source's size and time; without the list,
  // no copy in output/ is known to be the build's, so each is made anew.
  void Publish(const StaticItem& file) {
    if (const std::string link = LinkOnTheWay(file.below); !link.empty()) {
      Warn(file, Formatted("output/%s is a link, and publishing writes "
                           "nothing through one",
                           link));
      return;
    }
    const std::string output_path = kOutputDir + file.below;
    FileFacts target = fs_.GetFileFacts(output_path);
    if (target.kind == FileFacts::Kind::kFolder &&
        new_.folders.contains(file.below + "/")) {
      MarkUnfinished();
      ClearMadeFolder(file.below + "/");
      target = fs_.GetFileFacts(output_path);
    }
    if (old_.found && target.kind == FileFacts::Kind::kFile &&
        target.size == file.facts.size && target.time == file.facts.time) {
      new_.files.insert(file.below);
      return;
    }
    const std::string source_path = file.root + file.below;
    host_.AddLogLine("Publishing " + source_path);
    MarkUnfinished();
    MakeFoldersFor(file.below);
    fs_.CopyFile(source_path, file.facts, output_path, target);
    new_.files.insert(file.below);
    host_.StaticFilePublished(file.below);
    host_.ScrollLogToEnd();
  }

  // Before the first copy, the list says a run is copying and names every
  // file this run may publish: a run killed meanwhile leaves a list by
  // which the next one finds its temporary files and its copies.
  void MarkUnfinished() {
    if (marked_) return;
    marked_ = true;
    PublishedList pending = old_;
    pending.files.insert(published_.begin(), published_.end());
    // And the folders it may make, so that one made by a run that goes no
    // further is known to be the build's.
    std::unordered_set<std::string> looked_at;
    for (const std::string& file : published_) {
      for (std::size_t slash = file.find('/'); slash != std::string::npos;
           slash = file.find('/', slash + 1)) {
        std::string folder = file.substr(0, slash + 1);
        if (pending.folders.contains(folder) ||
            !looked_at.insert(folder).second ||
            fs_.IsFolder(kOutputDir + folder)) {
          continue;
        }
        pending.folders.insert(std::move(folder));
      }
    }
    fs_.SaveTextFile(kPublishedFile, pending.Text(true), SaveMode::kReplace);
  }

  // The first folder of `below` in output/ that is a link (or lies through
  // one), or "". Each folder is looked at once a run.
  std::string LinkOnTheWay(const std::string& below) {
    for (std::size_t slash = below.find('/'); slash != std::string::npos;
         slash = below.find('/', slash + 1)) {
      const std::string folder = below.substr(0, slash + 1);
      const auto [checked, fresh] = through_link_.try_emplace(folder, false);
      if (fresh && fs_.IsFolder(kOutputDir + folder)) {
        if (output_root_.empty()) output_root_ = fs_.RealPath(kOutputDir);
        checked->second = fs_.RealPath(kOutputDir + folder) !=
                          output_root_ + "/" + below.substr(0, slash);
      }
      if (checked->second) return folder;
    }
    return {};
  }

  void MakeFoldersFor(const std::string& below) {
    for (std::size_t slash = below.find('/'); slash != std::string::npos;
         slash = below.find('/', slash + 1)) {
      const std::string folder = below.substr(0, slash + 1);
      if (!known_folders_.insert(folder).second) continue;
      if (fs_.IsFolder(kOutputDir + folder)) continue;
      if (fs_.MakeFolder(kOutputDir + folder)) {
        new_.folders.insert(folder);
        continue;
      }
      // A file this build published where static/ now has a folder goes.
      const std::string name = folder.substr(0, folder.size() - 1);
      if (old_.files.contains(name) && !published_.contains(name)) {
        RemovePublished(name);
        old_.files.erase(name);
        if (fs_.MakeFolder(kOutputDir + folder)) {
          new_.folders.insert(folder);
          continue;
        }
      }
      // Something else in the folder's place is the reason; otherwise the
      // copy into it fails with its own.
      const std::string path = kOutputDir + name;
      if (fs_.GetFileFacts(path).kind != FileFacts::Kind::kMissing) {
        throw FileAccessError(path, ENOTDIR, true);
      }
    }
  }

  // A listed file that static/ no longer publishes. A page's name now
  // belongs to the page; a file already gone leaves only the list.
  void Unpublish(const std::string& below) {
    if (!page_at_(below).empty()) return;
    const std::string output_path = kOutputDir + below;
    // What lies through a link is not the build's to remove.
    if (const std::string link = LinkOnTheWay(below); !link.empty()) {
      host_.AddLogLine(
          Formatted("! Not removing ./output/%s: output/%s is a "
                    "link, and publishing removes nothing "
                    "through one",
                    below, link));
      return;
    }
    const FileFacts::Kind kind = fs_.GetFileFacts(output_path).kind;
    // Gone, or a folder now that static/ holds one of its name.
    if (kind == FileFacts::Kind::kMissing || kind == FileFacts::Kind::kFolder) {
      return;
    }
    RemovePublished(below);
    // The folders publishing made go with their last file.
    for (std::string folder = FolderOf(below); !folder.empty();
         folder = FolderOf(folder.substr(0, folder.size() - 1))) {
      if (!new_.folders.contains(folder) ||
          !fs_.RemoveFolder(kOutputDir + folder)) {
        break;
      }
      new_.folders.erase(folder);
    }
  }

  // Removes a file this build published. One that cannot be removed ends
  // the run as a file that cannot be written does; the list on the disk
  // still holds it for the next run.
  void RemovePublished(const std::string& below) {
    const std::string output_path = kOutputDir + below;
    host_.AddLogLine("Removing " + output_path);
    host_.ScrollLogToEnd();
    if (int error = 0; !fs_.RemoveFile(output_path, &error)) {
      throw FileAccessError(output_path, error, true);
    }
    host_.StaticFileRemoved(below);
  }

  // Where static/ turned a folder into a file: what was published in the
  // folder this build made goes, and the folder with it.
  void ClearMadeFolder(const std::string& folder) {
    for (auto file = old_.files.lower_bound(folder);
         file != old_.files.end() && file->starts_with(folder);) {
      if (fs_.GetFileFacts(kOutputDir + *file).kind == FileFacts::Kind::kFile) {
        RemovePublished(*file);
      }
      file = old_.files.erase(file);
    }
    // The folder and those below it, the deepest first.
    const auto first = new_.folders.lower_bound(folder);
    auto last = first;
    while (last != new_.folders.end() && last->starts_with(folder)) ++last;
    for (auto made = std::make_reverse_iterator(last);
         made != std::make_reverse_iterator(first); ++made) {
      fs_.RemoveFolder(kOutputDir + *made);
    }
    new_.folders.erase(first, last);
  }

  // Made folders that are gone are forgotten; the list is saved only when
  // it changed, and removed once it lists nothing.
  void SaveList() {
    if (old_.unfinished) RemoveEmptyMadeFolders();
    std::erase_if(new_.folders, [&](const std::string& folder) {
      return !fs_.IsFolder(kOutputDir + folder);
    });
    if (new_.files.empty() && new_.folders.empty()) {
      if (old_.found) fs_.RemoveFile(kPublishedFile);
      return;
    }
    if (old_.found && !old_.unfinished && !marked_ && new_ == old_) return;
    fs_.SaveTextFile(kPublishedFile, new_.Text(false), SaveMode::kDurable);
  }

  // After a run that was cut short: the folders it made that hold no file
  // this run published go, the deepest first (a folder holding anything
  // else stays, as rmdir leaves it).
  void RemoveEmptyMadeFolders() {
    for (auto folder = new_.folders.rbegin(); folder != new_.folders.rend();
         ++folder) {
      const auto inside = new_.files.lower_bound(*folder);
      if (inside != new_.files.end() && inside->starts_with(*folder)) continue;
      fs_.RemoveFolder(kOutputDir + *folder);
    }
  }

  // After a run that was cut short while copying: the temporary files its
  // copies left, in each folder it was copying into. Only names that a copy
  // of a listed or publishable file makes are removed.
  void RemoveTemporaryCopies(const std::vector<StaticItem>& files) {
    std::unordered_map<std::string, std::unordered_set<std::string>> by_folder;
    auto add = [&](const std::string& below) {
      const std::string folder = FolderOf(below);
      by_folder[folder].insert(
          TemporaryFileName(below.substr(folder.size()), ""));
    };
    for (const StaticItem& file : files) add(file.below);
    for (const std::string& file : old_.files) add(file);
    for (const auto& [folder, prefixes] : by_folder) {
      const std::string path = kOutputDir + folder;
      for (const ListItem& item : fs_.ListFolder(path, "*", 0x3F)) {
        const std::string& name = item.name;
        if (name.size() <= kTemporarySuffixLength ||
            !IsTemporaryFileName(name, "*") ||
            !prefixes.contains(
                name.substr(0, name.size() - kTemporarySuffixLength))) {
          continue;
        }
        fs_.RemoveFile(path + name);
      }
    }
  }

  FileSystem& fs_;
  BuildHost& host_;
  const PageAtName& page_at_;
  std::vector<StaticItem>* const input_assets_;
  PublishedList old_;
  PublishedList new_;
  // What this run's static/ publishes, copied or not.
  std::unordered_set<std::string> published_;
  // Folders of output/ looked at: whether each is, or lies through, a link.
  std::unordered_map<std::string, bool> through_link_;
  std::string output_root_;  // output/'s real path
  std::unordered_set<std::string> known_folders_;
  bool marked_ = false;
};

}  // namespace

StaticItemSorter::StaticItemSorter(FileSystem& fs, const char* root)
    : fs_(fs), root_(root) {}

bool StaticItemSorter::Take(const std::string& below, ListItem& item,
                            const std::function<void(StaticItem)>& visit) {
  if (IsSkippedStaticName(item.name)) {
    if (item.name.starts_with('.') && item.name != "." && item.name != "..") {
      hidden_skipped_.push_back(std::string(root_ + 2) + below + item.name);
    }
    return false;
  }
  StaticItem found;
  found.below = below + item.name;
  found.root = root_;
  found.facts = item.facts;
  if (item.name.find_first_of("\r\n") != std::string::npos) {
    found.kind = StaticItem::Kind::kLineBreak;
    visit(std::move(found));
    return false;
  }
  if (item.attributes & kLink) {
    if (item.facts.kind == FileFacts::Kind::kFolder) {
      found.kind = StaticItem::Kind::kLinkToFolder;
      visit(std::move(found));
      return false;
    }
    // Only a file of the site itself may be published through a link:
    // a link must not publish /etc/passwd or a private key.
    std::string target = fs_.RealPath(root_ + found.below);
    if (!IsInsideSite(target)) {
      found.kind = StaticItem::Kind::kLinkOutside;
      found.target = std::move(target);
      visit(std::move(found));
      return false;
    }
  }
  switch (item.facts.kind) {
    case FileFacts::Kind::kFolder:
      return true;
    case FileFacts::Kind::kFile:
      visit(std::move(found));
      return false;
    default:  // a pipe, socket or device is never read
      return false;
  }
}

bool StaticItemSorter::IsInsideSite(const std::string& real) {
  if (site_root_.empty()) {
    site_root_ = fs_.RealPath(".");
    if (site_root_.empty() || site_root_.back() != '/') site_root_ += '/';
  }
  return !real.empty() && real.starts_with(site_root_);
}

bool IsPublishedDotName(std::string_view name) {
  return name == ".htaccess" || name == ".well-known";
}

bool IsSkippedStaticName(std::string_view name) {
  return name.empty() || (name.front() == '.' && !IsPublishedDotName(name)) ||
         name.ends_with('~') ||
         name.ends_with(".swp") ||
         (name.size() >= 2 && name.front() == '#' && name.back() == '#');
}

std::vector<std::string> WalkStaticFiles(
    FileSystem& fs, const std::function<void(StaticItem)>& visit) {
  StaticWalk walk(fs, kStaticDir, visit);
  walk.Walk("");
  return walk.sorter().hidden_skipped();
}

std::string SkipReason(const StaticItem& item) {
  switch (item.kind) {
    case StaticItem::Kind::kLinkOutside:
      return "a link to " +
             (item.target.empty() ? std::string("a file") : item.target) +
             ", outside the site folder";
    case StaticItem::Kind::kLinkToFolder:
      return "a link to a folder, which is not followed";
    case StaticItem::Kind::kLineBreak:
      return "a line break in its name";
    case StaticItem::Kind::kFile:
      break;
  }
  return {};
}

bool PublishStaticFiles(FileSystem& fs, BuildHost& host,
                        const PageAtName& page_at,
                        std::vector<StaticItem>* input_assets) {
  return Publishing(fs, host, page_at, input_assets).Run();
}

}  // namespace site
