#ifndef TARNWELL_CHECK_SETTINGS_CHECK_H_
#define TARNWELL_CHECK_SETTINGS_CHECK_H_

#include <string>
#include <vector>

#include "check/finding.h"
#include "check/html_scan.h"
#include "publish/site_settings.h"

namespace site {
class FileSystem;
}

namespace check {

// What the site's settings file has the build write besides the pages.
struct PublishedFiles {
  bool sitemap = false;
  bool feed = false;
  // Why there is no feed, as the end of a sentence.
  std::string no_feed_reason;
  // Where the build writes the pages (the flat layout for a file with a
  // problem: the build stops at it anyway).
  publish::Layout layout = publish::Layout::kFlat;
  // The path of site.url below its host, "" or ending in '/' ("walks/").
  std::string url_path = {};
  // site.url is an https:// address.
  bool https = false;
  // The kinds of finding the site switches off ([check] skip).
  std::vector<std::string> skipped = {};
  // How links to other web sites are checked ([check] external and more).
  publish::SiteSettings::ExternalCheck external = {};
};

// Reads ./tarnwell.toml as the build does; each of its problems (or the
// reason it cannot be read) becomes a finding at its line. A file with a
// problem publishes nothing, as the build then stops.
PublishedFiles CheckSettings(site::FileSystem& fs,
                             std::vector<Finding>& findings);

// A finding for each of `links`, of the template shown as `shown_path`, that
// leads to the feed while `published` has no feed.
void CheckFeedLinks(const std::string& shown_path,
                    const std::vector<HtmlItem>& links,
                    const PublishedFiles& published,
                    std::vector<Finding>& findings);

}  // namespace check

#endif  // TARNWELL_CHECK_SETTINGS_CHECK_H_
