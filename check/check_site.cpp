#include "check/check_site.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/html_scan.h"
#include "check/link_check.h"
#include "check/names.h"
#include "check/page_check.h"
#include "check/parallel_for.h"
#include "check/reader_check.h"
#include "check/serial_file_system.h"
#include "check/settings_check.h"
#include "site/error.h"
#include "site/file_facts.h"
#include "site/file_system.h"
#include "site/freshness.h"
#include "site/input_walk.h"
#include "site/listing.h"
#include "site/name_value_list.h"
#include "site/page_folders.h"
#include "site/page_register.h"
#include "site/site_layout.h"
#include "site/static_files.h"
#include "site/text_file.h"

namespace check {
namespace {

// The build's fixed names and listing masks.
using site::kIndexPage;
using site::kPagePattern;
constexpr std::uint32_t kAnyItemMask = 0x3F;
constexpr std::uint32_t kPlainFilesMask = 0x40;
// Folders below output/ deeper than this are not looked into: a symbolic
// link may loop.
constexpr int kMaxOutputDepth = 32;

// A hundred thousand of these are held at once: the texts every page of a
// folder shares are views of the check's own lists.
struct SourcePage {
  std::string_view category;  // in categories_
  std::string name;  // below output/: its file name, or its path (folders)
  std::string path;  // "./input/News/a.html"
  site::FileFacts facts;  // as its listing found them
  std::string_view base = {};  // its folder below output/, in folders_
  bool built = true;      // false when another page of its name is built
  bool readable = true;   // the build can take its date and read it
};

struct Template {
  const char* name;
  TemplateUse use;
  std::string text;
  HtmlFacts facts;
};

// Lends each thread that lists or reads a file system of its own, opened
// by `open`; without `open`, the one shared behind its lock.
class FileSystemPool {
 public:
  FileSystemPool(SerialFileSystem& shared, FileSystemOpener open)
      : shared_(shared), open_(std::move(open)) {}

  // Returns work(fs) for a file system no other thread uses meanwhile.
  template <typename Work>
  auto With(Work&& work) {
    if (!open_) return work(static_cast<site::FileSystem&>(shared_));
    std::unique_ptr<site::FileSystem> fs = Take();
    // Given back however work ends.
    struct GiveBack {
      FileSystemPool& pool;
      std::unique_ptr<site::FileSystem>& fs;
      ~GiveBack() { pool.Give(std::move(fs)); }
    } give_back{*this, fs};
    return work(*fs);
  }

 private:
  std::unique_ptr<site::FileSystem> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<site::FileSystem> fs = std::move(free_.back());
        free_.pop_back();
        return fs;
      }
    }
    return open_();
  }

  void Give(std::unique_ptr<site::FileSystem> fs) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(fs));
  }

  SerialFileSystem& shared_;
  const FileSystemOpener open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<site::FileSystem>> free_;
};

class SiteCheck {
 public:
  // While other threads list and read, everything this thread does to the
  // disk goes through `serial_fs_`, which they may share.
  SiteCheck(site::FileSystem& fs, FileSystemOpener open,
            ExternalLinks* external)
      : fs_(fs),
        serial_fs_(fs),
        pool_(serial_fs_, std::move(open)),
        links_(serial_fs_),
        external_(external) {}

  std::vector<Finding> Run() {
    RequireFolder(site::kInputDir);
    RequireFolder(site::kTemplatesDir);
    published_ = CheckSettings(fs_, findings_);
    reader_rules_ = {published_.skipped, published_.https};
    links_.SetPublishedPath(published_.url_path);
    if (external_ != nullptr) {
      external_->settings = published_.external;
      external_->skipped = published_.skipped;
      if (external_->Wanted()) links_.GatherExternalLinks(external_);
    }
    folders_layout_ = published_.layout == site::Layout::kFolders;
    ListCategories();
    LoadTemplates();
    LoadRegister();
    CheckPublishedFiles();
    ListPages();
    SettleSameNames();
    if (!folders_layout_) CheckMovedPages();
    // Only moved pages needed it; the pages' checks to come need the room.
    std::unordered_set<std::string>().swap(held_);
    ListStaticFiles();
    std::unordered_map<std::string, const SourcePage*>().swap(
        built_by_folded_name_);
    CheckPages();  // lists output/ too, while the first pages are read
    CheckOutputPages();
    CheckTemplates();
    CheckTemplatesForReaders();
    CheckRegister();
    links_.CheckFragments(findings_);
    LeaveOutSkippedKinds();
    SortFindings(findings_);
    return std::move(findings_);
  }

 private:
  void Add(const std::string& path, unsigned line, const char* kind,
           std::string message) {
    findings_.push_back({ShownPath(path), line, kind, std::move(message)});
  }

  void RequireFolder(const std::string& folder) {
    if (!fs_.IsFolder(folder)) throw site::Error(folder + " does not exist");
  }

  // The folders of pages, as the build takes them; in the flat layout each
  // is a category, whose name must suit the register.
  void ListCategories() {
    folders_ =
        *site::ListPageFolders(fs_, published_.layout, [] { return true; });
    for (const std::string& folder : folders_) {
      categories_.emplace_back(site::CategoryOf(folder));
    }
    if (folders_layout_) return;
    if (categories_.empty()) {
      throw site::Error(std::string("No sub-directory(ies) found under ") +
                        site::kInputDir);
    }
    for (const std::string& category : categories_) {
      for (std::string& problem : CategoryNameProblems(category)) {
        Add(site::kInputDir + category, 0, "name", std::move(problem));
      }
    }
  }

  void LoadTemplates() {
    templates_ = {
        {"header.html", TemplateUse::kPagesAndIndex, {}, {}},
        {"article.html", TemplateUse::kPages, {}, {}},
        {"footer.html", TemplateUse::kPagesAndIndex, {}, {}},
        {"index-b4.html", TemplateUse::kIndex, {}, {}},
        {"index-after.html", TemplateUse::kIndex, {}, {}},
    };
    for (Template& t : templates_) {
      t.text =
          site::LoadTextFile(fs_, site::kTemplatesDir + std::string(t.name));
      t.facts = ScanHtml(t.text, ScanInput::kMarkupOnly, ScanForReader());
      if (t.facts.unparsed) {
        Add(site::kTemplatesDir + std::string(t.name), t.facts.unparsed->line,
            "parse", t.facts.unparsed->value);
        if (t.use != TemplateUse::kIndex) page_templates_parsed_ = false;
        if (t.use != TemplateUse::kPages) {
          links_.AddPageOfUnknownAnchors(kIndexPage);
        }
      }
    }
    wrapping_ = WrappingOf(
        {&templates_[0].facts, &templates_[1].facts, &templates_[2].facts});
    wrapping_.reader = WrappingReaderOf(TemplateParts({0, 1, 2}));
    if (folders_layout_) {
      // ###root### leads from every page to the top of output/.
      const auto paths = [](const std::vector<std::string>& urls) {
        std::vector<std::string> found;
        for (const std::string& url : urls) {
          const LinkTarget target = ResolveLink(site::WithRoot(url, ""), "");
          if (target.kind == LinkKind::kPath) found.push_back(target.path);
        }
        return found;
      };
      wrapping_.stylesheet_paths = paths(wrapping_.stylesheets);
      wrapping_.script_paths = paths(wrapping_.scripts);
    }
    for (const Template& t : templates_) {
      for (const HtmlItem& anchor : t.facts.anchors) {
        if (t.use != TemplateUse::kIndex) page_anchors_.push_back(anchor.value);
        if (t.use != TemplateUse::kPages) {
          index_anchors_.push_back(anchor.value);
        }
      }
    }
    links_.AddAnchors(kIndexPage, index_anchors_);
    // A page older than the page templates is rebuilt.
    for (const Template& t : templates_) {
      if (t.use == TemplateUse::kIndex) continue;
      const site::FileFacts facts =
          fs_.GetFileFacts(site::kTemplatesDir + std::string(t.name));
      if (facts.kind == site::FileFacts::Kind::kFile) {
        newest_template_ = std::max(newest_template_, facts.time);
      }
    }
  }

  void LoadRegister() {
    has_register_ = site::IsFile(fs_, site::kRegisterFile);
    if (has_register_) register_.LoadFrom(fs_, site::kRegisterFile);
    listed_in_output_.assign(register_.Count(), false);
  }

  // The pages in the build's order, with what goes wrong with their names
  // and dates. The categories are listed in parallel, as a listing looks
  // up every page, and taken in order.
  void ListPages() {
    NamesSeen names;
    std::vector<std::vector<site::ListItem>> listings(categories_.size());
    auto folder_of = [&](std::size_t i) {
      return site::kInputDir + folders_[i];
    };
    ParallelForInOrder(
        categories_.size(), WorkerThreads(), categories_.size(), nullptr,
        [&](std::size_t i) {
          listings[i] = pool_.With([&](site::FileSystem& fs) {
            return fs.ListFolder(folder_of(i), kPagePattern, kAnyItemMask);
          });
        },
        [&](std::size_t i) {
          const std::vector<site::ListItem> items = std::move(listings[i]);
          for (const site::ListItem& item : items) {
            TakeListedPage(i, item, names);
          }
        });
  }

  // The pages listed so far, by their folded names; by their names only
  // those of names that fold alike, which few sites have.
  struct NamesSeen {
    std::unordered_map<std::string, std::size_t> by_folded_name;
    std::unordered_map<std::string_view, std::size_t> by_name;
  };

  void TakeListedPage(std::size_t folder_at, const site::ListItem& item,
                      NamesSeen& names) {
    const std::string& category = categories_[folder_at];
    const std::string& folder = folders_[folder_at];
    // The page's name in output/: in the folders layout, its path.
    const std::string name = folders_layout_ ? folder + item.name : item.name;
    SourcePage page{category, name, site::kInputDir + folder + item.name,
                    item.facts};
    page.base = folders_layout_ ? std::string_view(folder) : "";
    const auto [first_folded, fresh_folded] =
        names.by_folded_name.try_emplace(site::FoldName(name), pages_.size());
    bool fresh = true;
    std::size_t first = 0;
    if (!fresh_folded) {
      const std::size_t first_alike = first_folded->second;
      names.by_name.try_emplace(pages_[first_alike].name, first_alike);
      // Its name stays where it is once the page is in pages_ (a deque).
      const auto found = names.by_name.find(name);
      fresh = found == names.by_name.end();
      if (!fresh) first = found->second;
    }
    // Pages named like the index page are each replaced by it, a finding
    // of their own; they clash with nothing.
    const bool replaced = name == kIndexPage;
    if (!replaced && !fresh) {
      same_names_[first].push_back(pages_.size());
    } else if (!replaced && !fresh_folded) {
      Add(page.path, 0, "name",
          "same page name as " + ShownPath(pages_[first_folded->second].path) +
              " but for letter case: the register holds one entry for "
              "both, so the index lists only one of them");
    }
    // The index page replaces a page of its name.
    if (name == kIndexPage) {
      page.built = false;
      replaced_indexes_.try_emplace(category, ShownPath(page.path));
    }
    for (std::string& problem : PageNameProblems(item.name)) {
      // In the folders layout an index.html below the top is a page.
      if (folders_layout_ && name != kIndexPage &&
          problem.find("index.html") != std::string::npos) {
        continue;
      }
      Add(page.path, 0, "name", std::move(problem));
    }
    CheckDate(page, item.facts);
    pages_.push_back(std::move(page));
    if (!fresh_folded && fresh) {
      names.by_name.emplace(pages_.back().name, pages_.size() - 1);
    }
  }

  // Of the pages of one name, only one is built: the first that the next
  // build finds newer than the output page, else the one the register
  // holds, else the first listed, which a full build writes.
  void SettleSameNames() {
    for (auto& [first, others] : same_names_) {
      others.insert(others.begin(), first);
      const std::size_t built = BuiltOfSameName(others);
      const SourcePage& kept = pages_[built];
      for (const std::size_t i : others) {
        if (i == built) continue;
        pages_[i].built = false;
        const std::string& name = pages_[i].name;
        if (built == first) {
          Add(pages_[i].path, 0, "name",
              "same page name as " + ShownPath(kept.path) +
                  ": a full build writes output/" + name +
                  " from that page, listed first, and never builds this one");
        } else {
          Add(pages_[i].path, 0, "name",
              "same page name as " + ShownPath(kept.path) + ": output/" + name +
                  " is built from that page, saved last; this one "
                  "is built again only once it is saved again");
        }
      }
    }
    links_.ExpectPages(pages_.size());
    links_.SetSourceOutput(
        [this](std::string_view path) { return SourceOutput(path); });
  }

  // The output page the source page at `path` ("input/News/a.html") is
  // built as, by an index made at the first broken link that asks.
  std::optional<std::string_view> SourceOutput(std::string_view path) {
    if (source_outputs_.empty()) {
      // The pages stay where they are (a deque) while the check runs.
      for (const SourcePage& page : pages_) {
        std::string_view source = page.path;
        if (source.starts_with("./")) source.remove_prefix(2);
        source_outputs_.emplace(source, page.built ? std::string_view(page.name)
                                                   : std::string_view());
      }
    }
    const auto found = source_outputs_.find(path);
    if (found == source_outputs_.end()) return std::nullopt;
    return found->second;
  }

  std::size_t BuiltOfSameName(const std::vector<std::size_t>& pages) {
    const std::string& name = pages_[pages.front()].name;
    const site::FileFacts output = fs_.GetFileFacts(site::kOutputDir + name);
    // The first page that a build finds stale is the one it writes.
    if (!has_register_ || !site::IsOutputCurrent(output, 0, newest_template_)) {
      return pages.front();
    }
    for (const std::size_t i : pages) {
      if (!site::IsOutputCurrent(output, pages_[i].facts.time,
                                 newest_template_)) {
        return i;
      }
    }
    const std::optional<std::size_t> line = register_.PositionOf(name);
    if (!line || register_.NameAt(*line) != name) return pages.front();
    const std::string value = register_.ValueAt(*line);
    for (const std::size_t i : pages) {
      if (value.starts_with(std::string(pages_[i].category) + "#")) return i;
    }
    return pages.front();
  }

  // Whether `category` holds a page named `name` but for letter case, by
  // an index made when a page's register entry first names another
  // category.
  bool HeldIn(std::string_view category, std::string_view name) {
    if (held_.empty()) {
      for (const SourcePage& page : pages_) {
        const std::string_view path = page.path;
        held_.insert(std::string(page.category) + '/' +
                     site::FoldName(path.substr(path.rfind('/') + 1)));
      }
    }
    return held_.contains(std::string(category) + '/' + site::FoldName(name));
  }

  // A page that the register lists under a category that no longer holds
  // it: the next build rebuilds it under its new one.
  void CheckMovedPages() {
    if (!has_register_) return;
    for (const SourcePage& page : pages_) {
      if (!page.built) continue;
      const std::optional<std::size_t> line = register_.PositionOf(page.name);
      if (!line) continue;
      const std::string value = register_.ValueAt(*line);
      const bool moved = site::IsMovedPage(
          value, page.category,
          [&](std::string_view old) { return HeldIn(old, page.name); });
      if (!moved) continue;
      Add(page.path, 0, "moved",
          "the index lists this page under \"" +
              value.substr(0, value.find('#')) +
              "\", a category that no longer holds it: the next build "
              "rebuilds it under \"" +
              std::string(page.category) + "\"");
    }
  }

  // The build takes every listed page's time first, from the facts of its
  // listing, and stops when it cannot.
  void CheckDate(SourcePage& page, const site::FileFacts& facts) {
    try {
      site::RequireFileTime(facts, page.path);
    } catch (const site::Error& error) {
      // A regular file dated out of range can still be read; nothing else
      // can.
      page.readable = facts.kind == site::FileFacts::Kind::kFile;
      std::string what;
      switch (facts.kind) {
        case site::FileFacts::Kind::kFolder:
          what = "a folder named like a page";
          break;
        case site::FileFacts::Kind::kFile:
          what = "the file's date lies outside 1980 to 2107";
          break;
        default:
          what = "the build cannot take the file's date (" +
                 error.system_text() + ")";
          break;
      }
      Add(page.path, 0, "date",
          what + ": the build stops here with \"" + error.what() + "\"");
    }
  }

  // The first page built as output/`folded` but for letter case. The
  // index of them is made when a file of static/ first asks.
  const SourcePage* BuiltPageFolded(const std::string& folded) {
    if (built_by_folded_name_.empty()) {
      for (const SourcePage& page : pages_) {
        if (page.built) {
          built_by_folded_name_.emplace(site::FoldName(page.name), &page);
        }
      }
    }
    const auto page = built_by_folded_name_.find(folded);
    return page == built_by_folded_name_.end() ? nullptr : page->second;
  }

  // What static/ will publish is there for links, even before the first
  // build; a static file named like a page is not published.
  void ListStaticFiles() {
    // In the folders layout the files beside the pages are published too,
    // and win over those of static/.
    std::unordered_set<std::string> beside_pages;
    if (folders_layout_) {
      site::WalkInputAssets(fs_, [&](site::StaticItem item) {
        if (item.kind != site::StaticItem::Kind::kFile) return;
        beside_pages.insert(item.below);
        AddPublished(std::move(item.below));
      });
    }
    site::WalkStaticFiles(fs_, [&](site::StaticItem item) {
      if (item.kind != site::StaticItem::Kind::kFile) return;
      const std::string path = site::kStaticDir + item.below;
      if (beside_pages.contains(item.below)) {
        Add(path, 0, "static",
            "output/" + item.below + " is " + site::kInputDir + item.below +
                ", the file beside the pages, so the build does not publish "
                "this file");
        return;
      }
      if ((item.below == site::kSitemapName && published_.sitemap) ||
          (item.below == site::kFeedName && published_.feed)) {
        Add(path, 0, "static",
            "output/" + item.below + " is the " +
                (item.below == site::kFeedName ? "feed" : "sitemap") +
                " tarnwell.toml asks for, so the build does not publish this "
                "file");
        return;
      }
      // A folder of static/ named like a page.
      for (std::size_t slash = item.below.find('/');
           slash != std::string::npos && !folders_layout_;
           slash = item.below.find('/', slash + 1)) {
        const std::string folder = item.below.substr(0, slash);
        if (folder.find('/') != std::string::npos) break;
        const std::string folded = site::FoldName(folder);
        const SourcePage* page = BuiltPageFolded(folded);
        if (page == nullptr && folded != kIndexPage) continue;
        Add(path, 0, "static",
            "output/" + folder + " is " +
                (page != nullptr
                     ? "the page built from " + ShownPath(page->path)
                     : std::string("the index page")) +
                ", so the build does not publish this file");
        return;
      }
      if (folders_layout_ || item.below.find('/') == std::string::npos) {
        const std::string folded = site::FoldName(item.below);
        const SourcePage* page = BuiltPageFolded(folded);
        if (page != nullptr || folded == kIndexPage) {
          Add(path, 0, "static",
              "output/" + item.below + " is " +
                  (page != nullptr
                       ? "the page built from " + ShownPath(page->path)
                       : std::string("the index page")) +
                  ", so the build does not publish this file");
          return;
        }
      }
      // A page of static/ is checked from static/, where it is edited,
      // not from the copy an earlier build left in output/.
      if (site::MatchesPattern(item.below.substr(item.below.rfind('/') + 1),
                               kPagePattern)) {
        static_pages_.push_back(item.below);
      }
      AddPublished(std::move(item.below));
    });
    std::sort(static_pages_.begin(), static_pages_.end());
  }

  // A file the build publishes at `below` in output/, and its folders.
  void AddPublished(std::string below) {
    for (std::size_t slash = below.find('/'); slash != std::string::npos;
         slash = below.find('/', slash + 1)) {
      links_.AddFolder(below.substr(0, slash));
    }
    links_.AddFile(std::move(below));
  }

  // What output/ holds, below its root, and what of it the next build
  // leaves there.
  void ListOutput() {
    std::unordered_set<std::string_view> source_names;
    source_names.reserve(pages_.size());
    for (const SourcePage& page : pages_) source_names.insert(page.name);
    std::string output_real = serial_fs_.RealPath(site::kOutputDir);
    if (!output_real.empty()) output_real += '/';
    ListOutputFolder("", output_real, 0, source_names);
    for (const SourcePage& page : pages_) {
      if (page.built) links_.AddBuiltPage(page.name, page.readable);
    }
  }

  // Lists output/`below`, whose real path is `real` (ending in '/'), in
  // the folder's own order: a flat site's output/ holds a page for every
  // source page, too many to hold a listing of. A link to a folder is
  // walked under its own path, but not one that leads back to a folder it
  // lies in: two such links (a loop) would make every path round them a
  // folder to list, 2^32 of them.
  void ListOutputFolder(const std::string& below, const std::string& real,
                        int depth,
                        const std::unordered_set<std::string_view>& sources) {
    std::vector<site::ListItem> folders;
    serial_fs_.VisitFolder(site::kOutputDir + below, "*", kAnyItemMask,
                           [&](site::ListItem& item) {
                             if (item.name == "." || item.name == "..") return;
                             if (item.attributes & site::kFolder) {
                               folders.push_back(std::move(item));
                             } else {
                               TakeOutputFile(below, item, sources);
                             }
                           });
    // Folders are walked once the listing is done, as it holds the file
    // system.
    for (const site::ListItem& item : folders) {
      const std::string path = below + item.name;
      links_.AddFolder(path);
      if (depth >= kMaxOutputDepth) continue;
      std::string folder_real = real + item.name + '/';
      if (item.attributes & site::kLink) {
        folder_real = serial_fs_.RealPath(site::kOutputDir + path);
        if (folder_real.empty()) continue;
        folder_real += '/';
        if (real.starts_with(folder_real)) continue;
      }
      ListOutputFolder(path + "/", folder_real, depth + 1, sources);
    }
  }

  // A file of output/`below`, and what the next build does with it.
  void TakeOutputFile(const std::string& below, const site::ListItem& item,
                      const std::unordered_set<std::string_view>& sources) {
    const std::string path = below + item.name;
    if (below.empty() && item.facts.IsDatedFile()) MarkListed(item.name);
    if (item.facts.kind == site::FileFacts::Kind::kOther) {
      CheckSpecialFile(path);
      return;
    }
    const bool page = site::MatchesPattern(item.name, kPagePattern);
    if (!page || path == kIndexPage) {
      links_.AddFile(path);
      return;
    }
    // A copy of a page of static/ is checked from static/.
    if (std::binary_search(static_pages_.begin(), static_pages_.end(), path)) {
      return;
    }
    // In the flat layout the build writes no page below the top.
    if (!below.empty() && !folders_layout_) {
      links_.AddFile(path);
      output_pages_.push_back(path);
      return;
    }
    if (sources.contains(path)) return;  // the build writes it anew
    CheckOrphan(item, path);
  }

  // A named pipe, socket or device in output/: never opened, as reading a
  // pipe would wait for a writer.
  void CheckSpecialFile(const std::string& path) {
    links_.AddFile(path);
    Add(site::kOutputDir + path, 0, "file",
        "a named pipe, socket or device, not a file: a web server cannot "
        "serve it, and the check does not read it");
  }

  // An output page at `path` below output/ that no source page builds.
  void CheckOrphan(const site::ListItem& item, const std::string& path) {
    std::string message = "no page in input/ builds this page";
    const bool listed = register_.HasName(path);
    // Without a register the flat build starts from a clean output folder,
    // deleting every page it can list and delete; the folders build removes
    // a page it recorded once its source is gone.
    const bool deleted =
        folders_layout_
            ? listed && !(item.attributes & site::kReadOnly)
            : !has_register_ &&
                  site::PassesMask(item.attributes, kPlainFilesMask) &&
                  !(item.attributes & site::kReadOnly);
    if (deleted) {
      message += folders_layout_
                     ? "; the next build removes it, as its source is gone"
                     : "; the next build deletes it, since there is no "
                       "data.txt";
    } else {
      if (listed) {
        message +=
            "; the index still lists it until you delete it or "
            "build with --rebuild";
      }
      links_.AddFile(path);
      output_pages_.push_back(path);
    }
    Add(site::kOutputDir + path, 0, "orphan", std::move(message));
  }

  // The pages are read, parsed and checked in parallel while the caller
  // lists output/ and then takes their findings and links in the build's
  // order, a bounded number of pages behind: only their checks are held,
  // never their texts.
  void CheckPages() {
    std::vector<const SourcePage*> pages;
    for (const SourcePage& page : pages_) {
      if (page.built && page.readable) pages.push_back(&page);
    }
    constexpr std::size_t kAhead = 1024;
    std::vector<PageCheck> checks(std::min(kAhead, pages.size()));
    ParallelForInOrder(
        pages.size(), WorkerThreads(), kAhead, [&] { ListOutput(); },
        [&](std::size_t i) {
          const SourcePage& page = *pages[i];
          const std::string bytes = pool_.With([&](site::FileSystem& fs) {
            return fs.ReadListedFile(page.path, page.facts);
          });
          // The build's line rules, as LoadTextFile applies them.
          checks[i % kAhead] =
              CheckPage(ShownPath(page.path), site::ToCrLfLines(bytes),
                        wrapping_, page.base, reader_rules_);
        },
        [&](std::size_t i) {
          TakePageCheck(*pages[i], std::move(checks[i % kAhead]));
        });
  }

  void TakePageCheck(const SourcePage& page, PageCheck check) {
    // Only wrapped pages hold the templates' links.
    if (check.wrapped) page_folders_.emplace(page.base);
    for (Finding& finding : check.findings) {
      findings_.push_back(std::move(finding));
    }
    if (check.wrapped) {
      check.anchors.insert(check.anchors.end(), page_anchors_.begin(),
                           page_anchors_.end());
    }
    // Listing output/ added it as wrapped, as a readable page is unless
    // it has no <body>: a look-up a page saved.
    if (!check.wrapped) links_.AddBuiltPage(page.name, false);
    links_.AddAnchors(page.name, check.anchors);
    if (!check.parsed || (check.wrapped && !page_templates_parsed_)) {
      links_.AddPageOfUnknownAnchors(page.name);
    }
    // Links are resolved from the built page's first <base href>, the
    // templates' before the page's own; from a base on another site they
    // lead there, and are not the site's to check.
    std::string base(page.base);
    // The page's own base leads from the page itself, to a folder or a
    // page that is there.
    if (check.base) {
      const LinkTarget target = ResolveLink(check.base->value, page.base);
      if (target.kind == LinkKind::kPath &&
          !links_.ReachesFrom(check.base->value, base)) {
        findings_.push_back({ShownPath(page.path), check.base->line, "link",
                             "<base href=\"" + check.base->value +
                                 "\"> leads to output/" + target.path +
                                 ", which is not there: every link of the "
                                 "page leads from it",
                             check.base->value});
      }
    }
    const std::optional<std::string> base_href =
        check.wrapped && wrapping_.base ? wrapping_.base
        : check.base                    ? std::optional(check.base->value)
                                        : std::nullopt;
    if (base_href) {
      const LinkTarget target = ResolveLink(*base_href, page.base);
      if (target.kind == LinkKind::kExternal) return;
      if (target.kind == LinkKind::kPath) {
        const std::size_t slash = target.path.rfind('/');
        base = target.folder ? (target.path.empty() ? "" : target.path + "/")
               : slash == std::string::npos
                   ? ""
                   : target.path.substr(0, slash + 1);
      }
    }
    // In the flat layout a link that breaks may work from the page's own
    // folder in input/, which the folders layout keeps.
    LinkSource source{ShownPath(page.path), page.name, base,
                      folders_layout_ || base_href
                          ? ""
                          : "input/" + std::string(page.category) + "/",
                      TemplateUse::kNone};
    if (const auto replaced =
            replaced_indexes_.find(std::string(page.category));
        replaced != replaced_indexes_.end()) {
      source.replaced_index = replaced->second;
    }
    links_.CheckLinks(source, check.links, findings_);
  }

  // Pages of output/ that the build leaves as they are, and those static/
  // publishes, read where they are edited.
  void CheckOutputPages() {
    std::sort(output_pages_.begin(), output_pages_.end());  // listed unsorted
    std::vector<std::pair<std::string, std::string>> pages;
    for (const std::string& page : output_pages_) {
      pages.emplace_back(page, site::kOutputDir + page);
    }
    for (const std::string& page : static_pages_) {
      pages.emplace_back(page, site::kStaticDir + page);
    }
    for (const auto& [page, path] : pages) {
      const HtmlFacts facts = ScanHtml(fs_.ReadFileBytes(path));
      if (facts.unparsed) {
        Add(path, facts.unparsed->line, "parse", facts.unparsed->value);
        links_.AddPageOfUnknownAnchors(page);
        continue;
      }
      std::vector<std::string> anchors;
      for (const HtmlItem& anchor : facts.anchors) {
        anchors.push_back(anchor.value);
      }
      links_.AddAnchors(page, anchors);
      const std::size_t slash = page.rfind('/');
      const std::string base =
          slash == std::string::npos ? "" : page.substr(0, slash + 1);
      links_.CheckLinks({ShownPath(path), page, base, "", TemplateUse::kNone},
                        facts.links, findings_);
      CheckImageMaps(ShownPath(path), facts, TextRange{0, std::string::npos},
                     findings_);
    }
  }

  ScanFor ScanForReader() const {
    return reader_rules_.AnyOn() ? ScanFor::kLinksAndReader : ScanFor::kLinks;
  }

  // The templates of `which` (indexes into templates_) as parts of a page.
  std::vector<TemplatePart> TemplateParts(std::initializer_list<int> which) {
    std::vector<TemplatePart> parts;
    for (const int i : which) {
      parts.push_back(
          {ShownPath(site::kTemplatesDir + std::string(templates_[i].name)),
           &templates_[i].facts.reader});
    }
    return parts;
  }

  // What a reader meets in the templates: each alone, then as they make
  // the pages and the index together.
  void CheckTemplatesForReaders() {
    if (!reader_rules_.AnyOn()) return;
    WrappingReader labels;
    labels.label_targets = wrapping_.reader.label_targets;
    for (const Template& t : templates_) {
      if (t.facts.unparsed) continue;
      const std::string path =
          ShownPath(site::kTemplatesDir + std::string(t.name));
      CheckReader({path, t.text, 0, t.text.size(), PagePart::Role::kTemplate},
                  t.facts.reader, reader_rules_, &labels, findings_);
    }
    if (!page_templates_parsed_) return;
    CheckTemplatesTogether(TemplateParts({0, 1, 2}),
                           TemplateParts({0, 3, 4, 2}), reader_rules_,
                           findings_);
  }

  void LeaveOutSkippedKinds() {
    if (published_.skipped.empty()) return;
    std::erase_if(findings_, [&](const Finding& finding) {
      return std::find(published_.skipped.begin(), published_.skipped.end(),
                       finding.kind) != published_.skipped.end();
    });
  }

  void CheckTemplates() {
    for (const Template& t : templates_) {
      const std::string path = site::kTemplatesDir + std::string(t.name);
      if (!folders_layout_) {
        links_.CheckLinks({ShownPath(path), "", "", "", t.use}, t.facts.links,
                          findings_);
        continue;
      }
      // ###root### leads from every page to the top of output/, where the
      // links are checked as the index page reads them.
      std::vector<HtmlItem> links = t.facts.links;
      for (HtmlItem& link : links) {
        link.value = site::WithRoot(std::move(link.value), "");
      }
      links_.CheckLinks({ShownPath(path), "", "", "", t.use}, links, findings_);
      if (t.use != TemplateUse::kIndex) CheckTemplateDepths(path, t.facts);
    }
  }

  // A page template's relative link without ###root### that works at the
  // top of output/ but not from the pages in some folder below it.
  void CheckTemplateDepths(const std::string& path, const HtmlFacts& facts) {
    for (const HtmlItem& link : facts.links) {
      if (link.value.find(site::kRootMarker) != std::string::npos) continue;
      const LinkTarget top = ResolveLink(link.value, "");
      if (top.kind != LinkKind::kPath || link.value.starts_with('/') ||
          !links_.ReachesFrom(link.value, "")) {
        continue;
      }
      std::size_t broken = 0;
      const std::string* first = nullptr;
      for (const std::string& folder : page_folders_) {
        if (folder.empty() || links_.ReachesFrom(link.value, folder)) continue;
        if (broken++ == 0) first = &folder;
      }
      if (broken == 0) continue;
      Add(path, link.line, "link",
          "\"" + link.value + "\" leads nowhere from the pages in input/" +
              *first +
              (broken > 1 ? " and " + std::to_string(broken - 1) +
                                " other folder" + (broken > 2 ? "s" : "")
                          : std::string()) +
              ": write \"###root###" + link.value +
              "\", which leads up to the top of output/ from every page");
    }
  }

  // The settings file, and the templates' links to the feed it may not
  // write. Links to the sitemap and the feed are judged by the settings,
  // not by what an earlier build left in output/.
  void CheckPublishedFiles() {
    for (const Template& t : templates_) {
      CheckFeedLinks(ShownPath(site::kTemplatesDir + std::string(t.name)),
                     t.facts.links, published_, findings_);
    }
    if (published_.sitemap) links_.AddFile(site::kSitemapName);
    links_.AddFile(site::kFeedName);
  }

  // Register entries whose output page is gone: the index page links to
  // them until the next build.
  void CheckRegister() {
    // The page built under the entry's very name, else one whose name
    // matches it as the register compares names; made for the first entry
    // whose page is gone, as most registers have none.
    std::unordered_map<std::string, const SourcePage*> builders;
    for (std::size_t i = 0; i < register_.Count(); ++i) {
      const std::string name = register_.NameAt(i);
      if (name.empty() || IsOutputFile(i, name)) continue;
      if (builders.empty()) {
        for (const SourcePage& page : pages_) {
          if (page.built) builders.emplace(page.name, &page);
        }
        for (const SourcePage& page : pages_) {
          if (page.built) builders.emplace(site::FoldName(page.name), &page);
        }
      }
      std::string message =
          "output/" + name + " is missing, yet the index lists it";
      auto builder = builders.find(name);
      if (builder == builders.end()) {
        builder = builders.find(site::FoldName(name));
      }
      if (builder != builders.end()) {
        message += "; the next build builds it from " +
                   ShownPath(builder->second->path);
      } else {
        message += "; the next build drops it from the index";
      }
      Add(site::kRegisterFile, static_cast<unsigned>(i + 1), "register",
          std::move(message));
    }
  }

  // Notes that a register entry's page is a file in output/ with a DOS
  // date; a bit an entry, not the names of output/.
  void MarkListed(const std::string& name) {
    if (!has_register_) return;
    const std::optional<std::size_t> line = register_.PositionOf(name);
    if (line && register_.NameAt(*line) == name) {
      listed_in_output_[*line] = true;
    }
  }

  // IsFile of output/`name`, the name of register line `line`, from the
  // facts its listing took; a name with a "/" (only a hand edit makes one)
  // is looked up.
  bool IsOutputFile(std::size_t line, const std::string& name) {
    if (name.find('/') != std::string::npos) {
      return site::IsFile(fs_, site::kOutputDir + name);
    }
    if (listed_in_output_[line]) return true;
    // A name the register holds twice (a hand edit) was marked once.
    const std::optional<std::size_t> first = register_.PositionOf(name);
    return first && listed_in_output_[*first] &&
           register_.NameAt(*first) == name;
  }

  site::FileSystem& fs_;
  SerialFileSystem serial_fs_;
  FileSystemPool pool_;
  LinkCheck links_;
  ExternalLinks* external_;
  std::vector<Finding> findings_;
  PublishedFiles published_;
  ReaderRules reader_rules_ = ReaderRules::Off();
  bool folders_layout_ = false;
  // The folders of pages below input/ ("" or ending in '/'), and each one's
  // category.
  std::vector<std::string> folders_;
  std::vector<std::string> categories_;
  // The folders below output/ of the pages the templates wrap.
  std::set<std::string> page_folders_;
  std::vector<Template> templates_;
  Wrapping wrapping_;
  std::vector<std::string> page_anchors_;
  bool page_templates_parsed_ = true;  // their anchors are known
  std::vector<std::string> index_anchors_;
  std::deque<SourcePage> pages_;  // grows without moving its pages
  std::vector<std::string> output_pages_;
  // The pages static/ publishes, below output/, sorted.
  std::vector<std::string> static_pages_;
  // Category -> its page named index.html, which the index page replaces.
  std::unordered_map<std::string, std::string> replaced_indexes_;
  // By register line: its page is a file directly in output/ with a DOS
  // date.
  std::vector<bool> listed_in_output_;
  bool has_register_ = false;
  site::NameValueList register_;
  // The newest of the page templates' times.
  site::FileTime newest_template_ = 0;
  // First page of a name -> the later pages of that very name.
  std::map<std::size_t, std::vector<std::size_t>> same_names_;
  // "category/" + folded name of every page listed.
  std::unordered_set<std::string> held_;
  // Each folded output name, with the first page built of it, while the
  // files of static/ are weighed against the pages.
  std::unordered_map<std::string, const SourcePage*> built_by_folded_name_;
  std::unordered_map<std::string_view, std::string_view> source_outputs_;
};

}  // namespace

std::vector<Finding> CheckSite(site::FileSystem& fs, FileSystemOpener open,
                               ExternalLinks* external) {
  return SiteCheck(fs, std::move(open), external).Run();
}

}  // namespace check
