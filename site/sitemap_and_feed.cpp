#include "site/sitemap_and_feed.h"

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/atom_feed.h"
#include "publish/page_text.h"
#include "publish/published_page.h"
#include "publish/sitemap.h"
#include "site/build_host.h"
#include "site/build_site.h"
#include "site/error.h"
#include "site/file_system.h"
#include "site/name_value_list.h"

namespace site {
namespace {

constexpr char kIndexPage[] = "index.html";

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
    throw Error(publish::ProblemText(parsed.problems.front()));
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
                           const std::vector<std::size_t>& noted_lines) const {
  std::vector<publish::PublishedPage> pages;
  // Whether the page pass saw the page's source.
  std::vector<bool> has_source;
  pages.reserve(reg.Count());
  has_source.reserve(reg.Count());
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
    if (noted < seen_.size()) {
      page.source_time = seen_[noted].source_time;
      page.output_time = seen_[noted].output_time;
    }
    has_source.push_back(page.source_time != 0);
    // Pages written in this run, and pages whose source has gone.
    if (page.output_time == 0) {
      page.output_time =
          fs.GetFileFacts(kOutputDir + std::string(page.name)).time;
    }
    if (page.source_time == 0) page.source_time = page.output_time;
    pages.push_back(page);
  }
  const FileTime index_time =
      fs.GetFileFacts(kOutputDir + std::string(kIndexPage)).time;

  if (settings_.WritesSitemap()) {
    const std::string path = kOutputDir + std::string(publish::kSitemapName);
    host.AddLogLine("Writing " + path);
    fs.SaveTextFile(path,
                    publish::ComposeSitemap(settings_.url, index_time, pages));
  }
  if (settings_.WritesFeed()) {
    // Only the feed's own entries are read again, and only those whose
    // title needs its page's charset: from the source the register names
    // (the one last built), else from the output page.
    std::vector<publish::PublishedPage> entries;
    for (const std::size_t i : publish::NewestPages(
             pages, static_cast<std::size_t>(settings_.entries))) {
      publish::PublishedPage& entry = entries.emplace_back(pages[i]);
      if (publish::IsUtf8(entry.title)) continue;
      const std::string name(entry.name);
      entry.charset = publish::DeclaredCharset(fs.ReadFileBytes(
          has_source[i] ? kInputDir + std::string(entry.category) + "/" + name
                        : kOutputDir + name));
    }
    const std::string path = kOutputDir + std::string(publish::kFeedName);
    host.AddLogLine("Writing " + path);
    fs.SaveTextFile(path, publish::ComposeFeed(settings_, FolderName(fs),
                                               entries, index_time));
  }
}

}  // namespace site
