#include "site/build_site.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "site/build_host.h"
#include "site/compose_page.h"
#include "site/error.h"
#include "site/file_comparison.h"
#include "site/file_system.h"
#include "site/freshness.h"
#include "site/index_page.h"
#include "site/input_walk.h"
#include "site/name_value_list.h"
#include "site/page_folders.h"
#include "site/page_register.h"
#include "site/pages_found.h"
#include "site/posix_file_system.h"
#include "site/recorded_pages.h"
#include "site/site_layout.h"
#include "site/sitemap_and_feed.h"
#include "site/static_files.h"
#include "site/text_file.h"

namespace site {
namespace {

constexpr char kIdleCaption[] = "Build Site";
constexpr char kOutOfMemory[] = "Out of memory";

// Listing masks: which of hidden, system, volume label and folder pass.
constexpr std::uint32_t kAnyItemMask = 0x3F;
constexpr std::uint32_t kPlainFilesMask = 0x40;

struct PageTemplates {
  std::string header;
  std::string footer;
  std::string article;
  // The newest of the three templates' modification times: a page older
  // than it was wrapped in an old template and is rebuilt.
  FileTime newest = 0;
};


// One run of the builder. Each step is a method; those that can stop the
// run return false when it has ended.
class BuildRun {
 public:
  BuildRun(BuildHost& host, FileSystem& fs,
           const std::function<CalendarDate()>& today)
      : host_(host), fs_(fs), today_(today) {}

  // The run's end; a run that returns without one was cancelled.
  RunEnd Run() {
    Steps();
    return std::move(end_);
  }

 private:
  void Steps() {
    if (!RequireFolder(kInputDir) || !RequireFolder(kTemplatesDir)) return;
    // A settings file with a fault stops the run before it writes anything.
    sitemap_and_feed_ = SitemapAndFeed::Load(fs_);
    if (sitemap_and_feed_) layout_ = sitemap_and_feed_->settings().layout;
    if (!fs_.IsFolder(kOutputDir)) fs_.MakeFolder(kOutputDir);
    RemoveTemporaryFiles();
    LoadRegisterOrCleanOutput();
    host_.SetBusyCursor(true);
    std::vector<std::string> folders;
    folders_ = &folders;
    PageTemplates templates;
    std::optional<InputWalk> input;
    if (layout_ == Layout::kFlat) {
      std::optional<std::vector<std::string>> categories =
          ListPageFolders(fs_, layout_, [this] { return Check(); });
      if (!categories) return;
      if (categories->empty()) return StopWithoutCategories();
      folders = std::move(*categories);
      templates = LoadPageTemplates();
      for (std::uint32_t category = 0; category < folders.size(); ++category) {
        if (!Check()) return;
        if (!UpdatePages(category,
                         fs_.ListFolder(kInputDir + folders[category],
                                        kPagePattern, kAnyItemMask),
                         templates)) {
          return;
        }
      }
    } else {
      templates = LoadPageTemplates();
      // One listing a folder gives its pages, its folders and its files.
      input.emplace(fs_);
      std::string folder;
      std::vector<ListItem> pages;
      while (input->Next(folder, pages)) {
        if (!Check()) return;
        folders.push_back(folder);
        output_folder_ready_ = folder.empty();
        // On a first build, a folder not there yet holds no output page to
        // look up.
        outputs_absent_ = !had_register_ && !folder.empty() &&
                          !fs_.IsFolder(kOutputDir + folder);
        if (!had_register_) {
          fs_.RemoveTemporaryFiles(kOutputDir + folder, {kPagePattern});
        }
        const auto category = static_cast<std::uint32_t>(folders.size() - 1);
        if (!UpdatePages(category, pages, TemplatesFor(folder, templates))) {
          return;
        }
      }
      RemoveRecordedPages(fs_, host_, register_, layout_, present_);
    }
    if (!PublishStatic(input ? &input->assets() : nullptr)) return;
    if (!WriteIndexAndRegister(templates.newest)) return;
    host_.SetButtonCaption(kIdleCaption);
    host_.SetBusyCursor(false);
    host_.AddRoutineLogLine("Finished work @ " + host_.TimeText());
    host_.ScrollLogToEnd();
    host_.EndRun();
    end_.kind = RunEnd::Kind::kCompleted;
  }

  // The pages of the category `category`, in order; false when the run was
  // cancelled.
  bool UpdatePages(std::uint32_t category, const std::vector<ListItem>& pages,
                   const PageTemplates& templates) {
    for (const ListItem& page : pages) {
      if (!Check()) return false;
      UpdatePage(category, page, templates);
      host_.PumpMessages();
      host_.ScrollLogToEnd();
    }
    return true;
  }

  // A cancellation check. A cleared flag ends the run here, leaving the
  // caption and the log as the cancel click left them.
  bool Check() { return host_.StillRunning() || Cancelled(); }

  bool Cancelled() {
    host_.SetBusyCursor(false);
    return false;
  }

  bool RequireFolder(const std::string& folder) {
    if (fs_.IsFolder(folder)) return true;
    host_.SetButtonCaption(kIdleCaption);
    host_.ClearLog();
    Stop(RunEnd::Stop::kMissingFolder, folder + " does not exist");
    return false;
  }

  // Ends the run at a precondition, with `line` as its reason.
  void Stop(RunEnd::Stop stop, std::string line) {
    host_.AddLogLine(line);
    host_.ScrollLogToEnd();
    end_ = {RunEnd::Kind::kStopped, stop, std::move(line)};
    if (stop == RunEnd::Stop::kNoCategories) {
      host_.SetButtonCaption(kIdleCaption);
    }
    host_.EndRun();
  }

  // A killed run leaves the temporary files of the saves it was making;
  // they go before this run writes anything.
  void RemoveTemporaryFiles() {
    // The sitemap and the feed are saved beside the index page.
    fs_.RemoveTemporaryFiles(kOutputDir,
                             {kPagePattern, kSitemapName, kFeedName});
    const std::string register_path = kRegisterFile;
    const std::string::size_type slash = register_path.rfind('/');
    fs_.RemoveTemporaryFiles(register_path.substr(0, slash + 1),
                             {register_path.substr(slash + 1)});
  }

  // The register file lives only between completed runs: it is taken into
  // memory and deleted, so a run that ends early leaves none behind and the
  // next run starts over from a clean output folder. That clean slate is
  // also what lets a new page be written straight under its own name: a
  // page cut short by a kill is deleted by the next run. A register file
  // that survives its deletion (a read-only one) takes that away.
  //
  // The folders layout cleans nothing: a page the register does not list is
  // rebuilt whatever its output page's date, so without a register every
  // page is, and a page a killed run cut short is replaced.
  void LoadRegisterOrCleanOutput() {
    if (IsFile(fs_, kRegisterFile)) {
      had_register_ = true;
      register_.LoadFrom(fs_, kRegisterFile);
      if (RecordedLayout(register_, layout_) != layout_) return ChangeLayout();
      loaded_entries_ = register_.Count();
      create_pages_directly_ = fs_.RemoveFile(kRegisterFile);
      return;
    }
    create_pages_directly_ = true;
    if (layout_ == Layout::kFolders) return;
    for (const ListItem& item :
         fs_.ListFolder(kOutputDir, kPagePattern, kPlainFilesMask)) {
      fs_.RemoveFile(kOutputDir + item.name);
    }
    // What the clean slate left (read-only and hidden files, folders) is all
    // the output folder holds besides the pages this run writes, so no other
    // output page needs a look-up to be known missing.
    outputs_known_ = true;
    for (ListItem& item :
         fs_.ListFolder(kOutputDir, kPagePattern, kAnyItemMask)) {
      left_outputs_.insert(std::move(item.name));
    }
  }

  // The register was written in the other layout: its pages go, the
  // register last, so a run that ends meanwhile leaves it for the next one
  // to finish. The build then starts with an empty register and leaves
  // everything else in output/ as it is.
  void ChangeLayout() {
    const Layout old =
        layout_ == Layout::kFlat ? Layout::kFolders : Layout::kFlat;
    host_.AddLogLine(std::string("Layout changed to ") +
                     (layout_ == Layout::kFlat ? "flat" : "folders") +
                     ": removing the pages built in the old one");
    RemoveRecordedPages(fs_, host_, register_, old, {});
    register_ = NameValueList();
    create_pages_directly_ = fs_.RemoveFile(kRegisterFile);
  }

  // The templates for the pages of `folder`: ###root### becomes the way up
  // to the top of output/. Made once for each depth.
  const PageTemplates& TemplatesFor(const std::string& folder,
                                    const PageTemplates& templates) {
    if (layout_ == Layout::kFlat) return templates;
    const std::string root = PathToRoot(folder);
    const std::size_t depth = root.size() / 3;
    if (by_depth_.size() <= depth) by_depth_.resize(depth + 1);
    std::optional<PageTemplates>& made = by_depth_[depth];
    if (!made) {
      made = PageTemplates{WithRoot(templates.header, root),
                           WithRoot(templates.footer, root),
                           WithRoot(templates.article, root), templates.newest};
    }
    return *made;
  }

  void StopWithoutCategories() {
    host_.SetBusyCursor(false);
    host_.ClearLog();
    Stop(RunEnd::Stop::kNoCategories,
         std::string("No sub-directory(ies) found under ") + kInputDir);
  }

  PageTemplates LoadPageTemplates() {
    PageTemplates templates;
    templates.header = LoadTemplate(kHeaderTemplate);
    templates.footer = LoadTemplate(kFooterTemplate);
    templates.article = LoadTemplate(kArticleTemplate);
    for (const char* name :
         {kHeaderTemplate, kArticleTemplate, kFooterTemplate}) {
      const FileFacts facts =
          fs_.GetFileFacts(kTemplatesDir + std::string(name));
      if (facts.kind == FileFacts::Kind::kFile) {
        templates.newest = std::max(templates.newest, facts.time);
      }
    }
    return templates;
  }

  std::string LoadTemplate(const char* name) {
    return LoadTextFile(fs_, kTemplatesDir + std::string(name));
  }

  void UpdatePage(std::uint32_t category_at, const ListItem& source,
                  const PageTemplates& templates) {
    const std::string& folder = (*folders_)[category_at];
    const std::string source_path = kInputDir + folder + source.name;
    // The page's name in output/ and in the register.
    const std::string name =
        layout_ == Layout::kFolders ? folder + source.name : source.name;
    const std::string output_path = kOutputDir + name;
    const FileTime source_time = RequireFileTime(source.facts, source_path);
    const FileFacts output = OutputFacts(name, output_path);
    if (output.IsDatedFile()) {
      // A pipe or device named like the page ends the run here.
      const FileTime output_time = RequireFileTime(output, output_path);
      const std::optional<std::size_t> line = register_.PositionOf(name);
      // In the folders layout a page is moved by being a new page; one the
      // register lacks is rebuilt, so that the index lists it (but the one
      // the index page replaces, which it never lists).
      const bool listed = layout_ == Layout::kFlat
                              ? !WasMoved(line, folder)
                              : line.has_value() || name == kIndexPage;
      if (IsOutputCurrent(output, source_time, templates.newest) && listed) {
        host_.AddRoutineLogLine("No change for " + source_path);
        NoteFound(category_at, source_path, source.name, name, line, false);
        if (MarkPresent(line, name) && sitemap_and_feed_) {
          sitemap_and_feed_->NotePage(*line, source_time, output_time);
        }
        return;
      }
    }
    host_.AddLogLine("Adding/updating " + source_path);
    const std::string category(CategoryOf(folder));
    const ComposedPage page =
        ReadAndCompose(source_path, source.facts, category, templates);
    if (!page.titleFound) {
      host_.AddLogLine("! No TITLE found in " + source_path);
      host_.ScrollLogToEnd();
    }
    if (!output_folder_ready_) MakeOutputFolder(folder);
    if (create_pages_directly_ && output.kind == FileFacts::Kind::kMissing) {
      fs_.SaveTextFile(output_path, page.text, SaveMode::kCreate);
    } else {
      fs_.ReplaceLookedUpFile(output_path, page.text, output);
    }
    const std::size_t line = RecordPage(register_, name, category, page.title);
    NoteFound(category_at, source_path, source.name, name, line, true, &page);
    if (MarkPresent(line, name) && sitemap_and_feed_) {
      sitemap_and_feed_->NotePage(line, source_time, 0);
    }
  }

  // Makes the folder below output/ that the pages of `folder` go to, with
  // those above it: at the first page written there.
  void MakeOutputFolder(const std::string& folder) {
    output_folder_ready_ = true;
    for (std::size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
      const std::string path = kOutputDir + folder.substr(0, slash + 1);
      if (fs_.IsFolder(path)) continue;
      // One that cannot be made fails the page's save, with the reason.
      fs_.MakeFolder(path);
    }
  }

  // Keeps what the run's end needs to tell which page of a name it built;
  // a page named like the index page is replaced by it at once.
  // `file_name` is the source's, `name` the output page's.
  // `page` is the page as composed, when it was rebuilt.
  void NoteFound(std::uint32_t category_at, const std::string& source_path,
                 const std::string& file_name, const std::string& name,
                 std::optional<std::size_t> line, bool rebuilt,
                 const ComposedPage* page = nullptr) {
    if (name == kIndexPage) {
      // Written, and then written over by the index page.
      if (rebuilt) {
        host_.AddLogLine("! " + source_path +
                         " is replaced by the index page");
      }
      host_.PageReplacedByIndex(source_path, rebuilt);
      return;
    }
    if (page) {
      host_.PageRebuilt(source_path, page->titleFound, page->bodyFound);
    } else {
      host_.PageUnchanged(source_path);
    }
    found_.Add(category_at, file_name, line, rebuilt);
  }

  // Whether the page of register line `line`, found now in `folder`, was
  // moved there from another category: it is rebuilt, to be recorded and
  // listed under its new one.
  bool WasMoved(std::optional<std::size_t> line, const std::string& folder) {
    if (!line) return false;
    const std::string_view text = register_.LineAt(*line);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, equals);
    return IsMovedPage(text.substr(equals + 1),
                       std::string_view(folder).substr(0, folder.size() - 1),
                       [&](std::string_view old) { return Holds(old, name); });
  }

  // Whether the category `category` of this run holds a page whose name
  // matches `name` as the register compares names. Each category asked
  // about is listed once.
  bool Holds(std::string_view category, std::string_view name) {
    const std::string folder = std::string(category) + '/';
    if (std::find(folders_->begin(), folders_->end(), folder) ==
        folders_->end()) {
      return false;
    }
    auto [names, fresh] = category_names_.try_emplace(folder);
    if (fresh) {
      for (const ListItem& item :
           fs_.ListFolder(kInputDir + folder, kPagePattern, kAnyItemMask)) {
        names->second.insert(FoldName(item.name));
      }
    }
    return names->second.contains(FoldName(name));
  }

  // The output page's facts; a page that cannot be there is not looked up.
  FileFacts OutputFacts(const std::string& name,
                        const std::string& output_path) {
    // The register holds every page this run has written.
    if (outputs_known_ && !left_outputs_.contains(name) &&
        !register_.HasName(name)) {
      return FileFacts{.error = ENOENT};
    }
    if (outputs_absent_) return FileFacts{.error = ENOENT};
    return fs_.GetFileFacts(output_path);
  }

  // Notes that register line `line` names the output page `name`, which is
  // there, so pruning keeps the line without looking the page up again. A
  // line under another name (other letter case, or a name holding "=") is
  // left to pruning's own look-up. True when the line was marked.
  bool MarkPresent(std::optional<std::size_t> line, const std::string& name) {
    if (!line || name.find('=') != std::string::npos) return false;
    const std::string_view text = register_.LineAt(*line);
    if (!text.starts_with(name) || text.substr(name.size(), 1) != "=") {
      return false;
    }
    if (present_.size() <= *line) present_.resize(*line + 1);
    present_[*line] = true;
    return true;
  }

  // An endless or huge page exhausts memory while it is read or composed;
  // the error then names the page instead of leaving the user a bare
  // std::bad_alloc.
  ComposedPage ReadAndCompose(const std::string& source_path,
                              const FileFacts& source_facts,
                              const std::string& category,
                              const PageTemplates& templates) {
    try {
      return ComposePage(
          ToCrLfLines(fs_.ReadListedFile(source_path, source_facts)),
          templates.header, templates.article, templates.footer, category,
          today_());
    } catch (const std::bad_alloc&) {
      throw Error(kOutOfMemory, 0, source_path);
    }
  }

  // The files of ./static/ (and in the folders layout, those beside the
  // pages) go to output/ beside the pages; a page's name stays the page's.
  bool PublishStatic(std::vector<StaticItem>* input_assets) {
    const bool folders = layout_ == Layout::kFolders;
    const PageAtName page_at = [this, folders](const std::string& name) {
      if (FoldName(name) == kIndexPage) return std::string("the index page");
      if (sitemap_and_feed_) {
        const publish::SiteSettings& settings = sitemap_and_feed_->settings();
        if (name == kSitemapName && settings.WritesSitemap()) {
          return std::string("the sitemap tarnwell.toml asks for");
        }
        if (name == kFeedName && settings.WritesFeed()) {
          return std::string("the feed tarnwell.toml asks for");
        }
      }
      // In the flat layout every page is at the top.
      if (!folders && name.find('/') != std::string::npos) return std::string();
      const std::optional<std::size_t> line = register_.PositionOf(name);
      if (!line) return std::string();
      if (folders) {
        return "the page built from " + std::string(kInputDir) +
               register_.NameAt(*line);
      }
      const std::string value = register_.ValueAt(*line);
      return "the page built from " + std::string(kInputDir) +
             value.substr(0, value.find('#')) + "/" + register_.NameAt(*line);
    };
    return PublishStaticFiles(fs_, host_, page_at, input_assets) || Cancelled();
  }

  // `page_templates_time` is the newest of the page templates' times.
  bool WriteIndexAndRegister(FileTime page_templates_time) {
    // The old index page stays until the new one replaces it, so a run
    // that fails or is cancelled from here on leaves the site its index.
    const std::vector<std::size_t> kept_lines = PruneRegister(
        register_, fs_, kOutputDir, kIndexPage, present_, layout_);
    present_ = {};
    if (!WriteIndex()) return Cancelled();
    register_.SaveTo(fs_, kRegisterFile, SaveMode::kDurable);
    TellHiddenPages(kept_lines);
    // After the register's flush, which would otherwise wait for their
    // bytes too; a run that fails here leaves a register, so the next run
    // writes them again without rebuilding anything.
    if (sitemap_and_feed_) {
      sitemap_and_feed_->Write(fs_, host_, register_, kept_lines,
                               IndexSourcesOf(kept_lines, page_templates_time));
    }
    SitemapAndFeed::RemoveUnasked(
        fs_, host_,
        sitemap_and_feed_ ? &sitemap_and_feed_->settings() : nullptr);
    return true;
  }

  // Tells the pages that share a name with the page built, now that the
  // register says which one that is.
  void TellHiddenPages(const std::vector<std::size_t>& kept_lines) {
    std::vector<std::string_view> categories;
    categories.reserve(folders_->size());
    for (const std::string& folder : *folders_) {
      categories.push_back(CategoryOf(folder));
    }
    // In the folders layout a page's name in the register begins with its
    // folder.
    std::vector<std::string_view> name_prefixes(folders_->size());
    if (layout_ == Layout::kFolders) {
      name_prefixes.assign(folders_->begin(), folders_->end());
    }
    const PagesFound::Resolution resolution =
        found_.Resolve(register_, kept_lines, categories, name_prefixes);
    for (const PagesFound::Hidden& hidden : resolution.hidden) {
      host_.PageHidden(SourcePathOf(hidden.page), SourcePathOf(hidden.by),
                       found_.Rebuilt(hidden.page));
    }
    end_.listed_without_source = resolution.lines_without_source;
    end_.listed_untitled = CountUntitled(register_);
  }

  // The entries the index lists as pages without a title: recorded with
  // the placeholder, or with nothing.
  static std::size_t CountUntitled(const NameValueList& reg) {
    constexpr std::string_view kPlaceholder = kNoTitlePlaceholder;
    std::size_t untitled = 0;
    for (std::size_t i = 0; i < reg.Count(); ++i) {
      const std::string_view line = reg.LineAt(i);
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::size_t hash = line.find('#', equals + 1);
      if (hash == std::string_view::npos) continue;
      const std::string_view title = line.substr(hash + 1);
      // A category may hold "#": the placeholder ends the line.
      if (title.empty() || line.ends_with("#" + std::string(kPlaceholder))) {
        ++untitled;
      }
    }
    return untitled;
  }

  std::string SourcePathOf(std::size_t page) const {
    return kInputDir + (*folders_)[found_.CategoryOf(page)] +
           std::string(found_.NameOf(page));
  }

  // The register as loaded is the one the last run's index listed; the
  // entries this run added come after it.
  SitemapAndFeed::IndexSources IndexSourcesOf(
      const std::vector<std::size_t>& kept_lines,
      FileTime page_templates_time) {
    SitemapAndFeed::IndexSources sources;
    sources.templates_time = page_templates_time;
    for (const char* name : {kIndexBeforeTemplate, kIndexAfterTemplate}) {
      sources.templates_time =
          std::max(sources.templates_time,
                   fs_.GetFileFacts(kTemplatesDir + std::string(name)).time);
    }
    const auto kept_of_loaded = std::lower_bound(
        kept_lines.begin(), kept_lines.end(), loaded_entries_);
    sources.lost_an_entry =
        static_cast<std::size_t>(kept_of_loaded - kept_lines.begin()) <
        loaded_entries_;
    return sources;
  }

  // Groups the register, composes the index page and writes it; false when
  // the run was cancelled. The category list is freed before the page is
  // written, and the page before the register is saved: on a large site
  // each is as large as the register.
  // A template as the index page takes it: in the folders layout, the
  // index page stands at the top of output/.
  std::string LoadIndexTemplate(const char* name) {
    std::string text = LoadTemplate(name);
    if (layout_ == Layout::kFolders) text = WithRoot(std::move(text), "");
    return text;
  }

  // The heading of the pages directly in input/: the site's title, else
  // "Home".
  std::string TopCategoryHeading() const {
    if (sitemap_and_feed_ && !sitemap_and_feed_->settings().title.empty()) {
      return sitemap_and_feed_->settings().title;
    }
    return "Home";
  }

  bool WriteIndex() {
    std::optional<std::string> index;
    {
      const std::optional<NameValueList> categories =
          GroupByCategory(register_, host_);
      if (!categories) return false;
      const std::string header = LoadIndexTemplate(kHeaderTemplate);
      const std::string footer = LoadIndexTemplate(kFooterTemplate);
      const std::string before = LoadIndexTemplate(kIndexBeforeTemplate);
      const std::string after = LoadIndexTemplate(kIndexAfterTemplate);
      std::optional<std::string> top_heading;
      if (layout_ == Layout::kFolders) top_heading = TopCategoryHeading();
      index = ComposeIndex(*categories, header, footer, before, after, host_,
                           top_heading);
    }
    if (!index) return false;
    const std::string path = kOutputDir + std::string(kIndexPage);
    FileComparison old_index(fs_, path);
    old_index.Compare(*index);
    const bool changed = !old_index.Same();
    fs_.SaveTextFile(path, *index, SaveMode::kDurable);
    host_.GeneratedFileWritten(GeneratedFile::kIndex, changed);
    return true;
  }

  BuildHost& host_;
  FileSystem& fs_;
  const std::function<CalendarDate()>& today_;
  NameValueList register_;
  // The number of entries the register file held when the run began.
  std::size_t loaded_entries_ = 0;
  // The sitemap and the feed, when the site has a settings file.
  std::optional<SitemapAndFeed> sitemap_and_feed_;
  Layout layout_ = Layout::kFlat;
  bool had_register_ = false;
  // Whether the output folder of the category being built is known to be
  // there.
  bool output_folder_ready_ = true;
  // Whether that folder is known not to be there.
  bool outputs_absent_ = false;
  // The page templates, with ###root### for each depth, made as needed.
  std::vector<std::optional<PageTemplates>> by_depth_;
  bool create_pages_directly_ = false;
  // After a clean slate: the page files it left in the output folder.
  bool outputs_known_ = false;
  std::unordered_set<std::string> left_outputs_;
  // The run's category folders ("News/"), and the folded page names of
  // those listed again to tell a moved page from one of the same name.
  const std::vector<std::string>* folders_ = nullptr;
  std::unordered_map<std::string, std::unordered_set<std::string>>
      category_names_;
  // Register lines, by position, whose page is known to be in the output
  // folder.
  std::vector<bool> present_;
  PagesFound found_;
  RunEnd end_{.kind = RunEnd::Kind::kCancelled};
};

}  // namespace

void BuildSite(BuildHost& host) {
  PosixFileSystem fs;
  BuildSite(host, fs, LocalToday);
}

void BuildSite(BuildHost& host, FileSystem& fs,
               const std::function<CalendarDate()>& today) {
  RunEnd end;
  try {
    end = BuildRun(host, fs, today).Run();
  } catch (const Error& error) {
    host.RunEnded(
        {RunEnd::Kind::kFailed, RunEnd::Stop::kNone, ErrorLine(error)});
    throw;
  } catch (const std::exception& error) {
    host.RunEnded({RunEnd::Kind::kFailed, RunEnd::Stop::kNone, error.what()});
    throw;
  }
  host.RunEnded(end);
}

}  // namespace site
