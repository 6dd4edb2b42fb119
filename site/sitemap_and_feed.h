#ifndef TARNWELL_SITE_SITEMAP_AND_FEED_H_
#define TARNWELL_SITE_SITEMAP_AND_FEED_H_

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "publish/site_settings.h"
#include "site/file_facts.h"

namespace site {

class BuildHost;
class FileSystem;
class NameValueList;

inline constexpr char kSettingsFile[] = "./tarnwell.toml";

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

  // Notes that the page `name` comes from the source at `source_path`,
  // modified at `source_time`, and that its output page was modified at
  // `output_time` (0: just written, not known).
  void NotePage(const std::string& name, const std::string& source_path,
                FileTime source_time, FileTime output_time);

  // Writes output/sitemap.xml and output/feed.xml as the settings ask,
  // listing index.html and the register's pages, each with a log line.
  // Throws the file-access Error of a write.
  void Write(FileSystem& fs, BuildHost& host, const NameValueList& reg) const;

 private:
  explicit SitemapAndFeed(publish::SiteSettings settings)
      : settings_(std::move(settings)) {}

  struct Seen {
    std::string source_path;
    FileTime source_time = 0;
    FileTime output_time = 0;
  };

  publish::SiteSettings settings_;
  std::unordered_map<std::string, Seen> seen_;
};

}  // namespace site

#endif  // TARNWELL_SITE_SITEMAP_AND_FEED_H_
