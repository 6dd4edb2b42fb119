#include "site/sitemap_and_feed.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/atom_feed.h"
#include "publish/page_text.h"
#include "publish/published_page.h"
#include "publish/sitemap.h"
#include "site/build_host.h"
#include "site/error.h"
#include "site/file_comparison.h"
#include "site/file_system.h"
#include "site/name_value_list.h"
#include "site/site_layout.h"

namespace site {
namespace {

// The site folder's own name, the feed's title when the settings give none.
std::string FolderName(FileSystem& fs) {
  std::string path = fs.FullPath("./");
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::optional<SitemapAndFeed> SitemapAndFeed::Load(FileSystem& fs) {
  const FileFacts facts = fs.GetFileFacts(kSettingsFile);
  if (facts.kind == FileFacts::Kind::kMissing && facts.error == ENOENT) {
    return std::nullopt;
  }
  publish::ParsedSettings parsed =
      publish::ParseSiteSettings(fs.ReadFileBytes(kSettingsFile));
  if (!parsed.problems.empty()) {
    throw Error(
        publish::ProblemText(parsed.problems.front(), kSettingsFileName));
  }
  return SitemapAndFeed(std::move(parsed.settings));
}

void SitemapAndFeed::NotePage(std::size_t line, FileTime source_time,
                              FileTime output_time) {
  if (seen_.size() <= line) seen_.resize(line + 1);
  Seen& seen = seen_[line];
  // A page rebuilt in this run is the one its output page holds; of two
  // sources of one name that are both current, the first listed stays.
  if (seen.source_time != 0 && output_time != 0) return;
  seen = {source_time, output_time};
}

void SitemapAndFeed::Write(FileSystem& fs, BuildHost& host,
                           const NameValueList& reg,
                           const std::vector<std::size_t>& noted_lines,
                           const IndexSources& index) {
  // The index page is written at every build, so its file's time does not
  // tell when what it shows last changed, and a sitemap that calls it new
  // at every build is one a search engine learns to distrust. Its content
  // changes with a listed page, a template, or a page it no longer lists.
  FileTime index_time = index.templates_time;
  publish::NewestPages newest(
      settings_.WritesFeed() ? static_cast<std::size_t>(settings_.entries) : 0);
  ForEachPage(fs, reg, noted_lines, [&](const publish::PublishedPage& page) {
    index_time = std::max(index_time, page.output_time);
    newest.Offer(page);
  });
  if (index.lost_an_entry) {
    index_time = fs.GetFileFacts(kOutputDir + std::string(kIndexPage)).time;
  }
  if (settings_.WritesSitemap()) {
    WriteSitemap(fs, host, reg, noted_lines, index_time);
  }
  if (settings_.WritesFeed()) WriteFeed(fs, host, newest.pages(), index_time);
}

void SitemapAndFeed::ForEachPage(
    FileSystem& fs, const NameValueList& reg,
    const std::vector<std::size_t>& noted_lines,
    const std::function<void(const publish::PublishedPage&)>& visit) {
  for (std::size_t i = 0; i < reg.Count(); ++i) {
    const std::string_view line = reg.LineAt(i);
    const std::size_t equals = line.find('=');
    const std::size_t hash = line.find('#', equals + 1);
    // The index lists no entry without a category and a title.
    if (equals == std::string_view::npos || hash == std::string_view::npos) {
      continue;
    }
    publish::PublishedPage page;
    page.name = line.substr(0, equals);
    page.category = line.substr(equals + 1, hash - equals - 1);
    page.title = line.substr(hash + 1);
    const std::size_t noted = i < noted_lines.size() ? noted_lines[i] : i;
    if (noted >= seen_.size()) seen_.resize(noted + 1);
    Seen& seen = seen_[noted];
    // Pages written in this run, and pages whose source has gone: looked
    // up once, whatever the number of passes.
    if (seen.output_time == 0) {
      seen.output_time =
          fs.GetFileFacts(kOutputDir + std::string(page.name)).time;
    }
    page.output_time = seen.output_time;
    page.has_source = seen.source_time != 0;
    page.source_time = page.has_source ? seen.source_time : seen.output_time;
    visit(page);
  }
}

void SitemapAndFeed::WriteSitemap(FileSystem& fs, BuildHost& host,
                                  const NameValueList& reg,
                                  const std::vector<std::size_t>& noted_lines,
                                  FileTime index_time) {
  const std::string path = kOutputDir + std::string(kSitemapName);
  const auto compose = [&](publish::SitemapComposer::Sink sink) {
    publish::SitemapComposer sitemap(settings_.url, std::move(sink));
    sitemap.AddPage(kIndexPage, index_time);
    ForEachPage(fs, reg, noted_lines, [&](const publish::PublishedPage& page) {
      sitemap.AddPage(page.name, page.output_time);
    });
    sitemap.Finish();
  };
  // Composed once to compare with the file there, and only when they
  // differ a second time, whole, to replace it.
  FileComparison existing(fs, path);
  compose([&existing](std::string_view piece) { existing.Compare(piece); });
  const bool changed = !existing.Same();
  if (changed) {
    host.AddLogLine("Writing " + path);
    std::string text;
    compose([&text](std::string_view piece) { text += piece; });
    fs.ReplaceLookedUpFile(path, text, existing.facts());
  }
  host.GeneratedFileWritten(GeneratedFile::kSitemap, changed);
}

void SitemapAndFeed::WriteFeed(FileSystem& fs, BuildHost& host,
                               std::vector<publish::PublishedPage>& entries,
                               FileTime index_time) const {
  // Only the feed's own entries are read again, and only those whose title
  // needs its page's charset: from the source the register names (the one
  // last built), else from the output page.
  for (publish::PublishedPage& entry : entries) {
    if (publish::IsUtf8(entry.title)) continue;
    const std::string name(entry.name);
    entry.charset = publish::DeclaredCharset(fs.ReadFileBytes(
        !entry.has_source ? kOutputDir + name
        : settings_.layout == publish::Layout::kFolders
            ? kInputDir + name
            : kInputDir + std::string(entry.category) + "/" + name));
  }
  const std::string path = kOutputDir + std::string(kFeedName);
  const std::string text = publish::ComposeFeed(settings_, FolderName(fs),
                                                entries, index_time, kFeedName);
  FileComparison existing(fs, path);
  existing.Compare(text);
  const bool changed = !existing.Same();
  if (changed) {
    host.AddLogLine("Writing " + path);
    fs.ReplaceLookedUpFile(path, text, existing.facts());
  }
  host.GeneratedFileWritten(GeneratedFile::kFeed, changed);
}

void SitemapAndFeed::RemoveUnasked(FileSystem& fs, BuildHost& host,
                                   const publish::SiteSettings* settings) {
  const struct {
    const char* name;
    bool asked;
    const char* mark;
  } files[] = {
      {kSitemapName, settings != nullptr && settings->WritesSitemap(),
       publish::kSitemapMark},
      {kFeedName, settings != nullptr && settings->WritesFeed(),
       publish::kFeedMark},
  };
  for (const auto& file : files) {
    if (file.asked) continue;
    const std::string path = kOutputDir + std::string(file.name);
    const FileFacts facts = fs.GetFileFacts(path);
    if (facts.kind != FileFacts::Kind::kFile) continue;
    // The mark is among the first lines of a file this program wrote.
    if (fs.ReadFilePart(path, 0, 512).find(file.mark) == std::string::npos) {
      continue;
    }
    host.AddLogLine("Removing " + path);
    if (int error = 0; !fs.RemoveFile(path, &error)) {
      throw FileAccessError(path, error, true);
    }
  }
}

}  // namespace site
