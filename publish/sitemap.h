#ifndef TARNWELL_PUBLISH_SITEMAP_H_
#define TARNWELL_PUBLISH_SITEMAP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "publish/xml_text.h"

namespace publish {

// What every sitemap this program writes holds, and one written by hand
// does not: the build removes only a sitemap that holds it.
inline constexpr char kSitemapMark[] = "<!-- written by Tarnwell -->";

// Composes the sitemap (sitemaps.org protocol 0.9) of the site published at
// `site_url` a page at a time, handing its text on in pieces of about
// 64 KB: the sitemap of a large site is never whole in memory unless the
// sink keeps it so.
class SitemapComposer {
 public:
  using Sink = std::function<void(std::string_view)>;

  SitemapComposer(const std::string& site_url, Sink sink);

  // Lists the page `name` (its address: the site's plus the name,
  // percent-encoded), modified at `time` (nanoseconds since the epoch).
  void AddPage(std::string_view name, std::int64_t time);
  // Ends the sitemap and hands on the rest of its text.
  void Finish();

 private:
  Sink sink_;
  std::string opening_;  // every line's start, up to the page's name
  std::string text_;     // not yet handed on
  W3cDateTimes times_;
  std::string closing_;  // the end of a line for closing_time_
  std::string closing_time_;
};

}  // namespace publish

#endif  // TARNWELL_PUBLISH_SITEMAP_H_
