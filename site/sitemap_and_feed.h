#ifndef TARNWELL_SITE_SITEMAP_AND_FEED_H_
#define TARNWELL_SITE_SITEMAP_AND_FEED_H_

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "publish/published_page.h"
#include "publish/site_settings.h"
#include "site/file_facts.h"

namespace site {

class BuildHost;
class FileSystem;
class NameValueList;

// The sitemap and the feed of a site that has a settings file: the page
// pass notes what it learns of each page, and after the index page both
// files are written from the register, without looking up again what the
// page pass has seen.
class SitemapAndFeed {
 public:
  // The site's settings, read through `fs`; nothing when the site has no
  // settings file. Throws a file-access Error for a file that cannot be
  // read, and an Error "tarnwell.toml:LINE: KEY: what is wrong" for the
  // first problem in it.
  static std::optional<SitemapAndFeed> Load(FileSystem& fs);

  const publish::SiteSettings& settings() const { return settings_; }

  // Notes that the page of register line `line` comes from a source
  // modified at `source_time`, and that its output page was modified at
  // `output_time` (0: just written, not known).
  void NotePage(std::size_t line, FileTime source_time, FileTime output_time);

  // What the index page is made of besides the pages it lists.
  struct IndexSources {
    // The newest modification time of the templates it is composed of.
    FileTime templates_time = 0;
    // The register lost an entry that the index of the last run listed.
    bool lost_an_entry = false;
  };

  // Writes output/sitemap.xml and output/feed.xml as the settings ask,
  // listing index.html and the register's pages, each with a log line; a
  // file whose bytes would not change is left as it is, without one. `noted_lines`
  // gives, for each line of `reg`, the line it was when its page was noted
  // (the register has been pruned since). Throws the file-access Error of
  // a write.
  void Write(FileSystem& fs, BuildHost& host, const NameValueList& reg,
             const std::vector<std::size_t>& noted_lines,
             const IndexSources& index);

  // Removes output/sitemap.xml and output/feed.xml where an earlier build
  // wrote them (they hold its mark) and `settings` (null: the site has no
  // settings file) no longer ask for them, each with a log line ("Removing
  // ./output/feed.xml"); a file written by hand stays. Throws the
  // file-access Error of a removal that fails.
  static void RemoveUnasked(FileSystem& fs, BuildHost& host,
                            const publish::SiteSettings* settings);

 private:
  explicit SitemapAndFeed(publish::SiteSettings settings)
      : settings_(std::move(settings)) {}

  struct Seen {
    FileTime source_time = 0;
    FileTime output_time = 0;
  };

  // Calls `visit` with each page the index lists, in the register's order,
  // with its times; the times the page pass did not learn are looked up at
  // the first call and kept for the next.
  void ForEachPage(
      FileSystem& fs, const NameValueList& reg,
      const std::vector<std::size_t>& noted_lines,
      const std::function<void(const publish::PublishedPage&)>& visit);
  void WriteSitemap(FileSystem& fs, BuildHost& host, const NameValueList& reg,
                    const std::vector<std::size_t>& noted_lines,
                    FileTime index_time);
  void WriteFeed(FileSystem& fs, BuildHost& host,
                 std::vector<publish::PublishedPage>& entries,
                 FileTime index_time) const;

  publish::SiteSettings settings_;
  std::vector<Seen> seen_;  // by register line
};

}  // namespace site

#endif  // TARNWELL_SITE_SITEMAP_AND_FEED_H_
