#ifndef TARNWELL_PUBLISH_SITEMAP_H_
#define TARNWELL_PUBLISH_SITEMAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "publish/published_page.h"

namespace publish {

inline constexpr char kSitemapName[] = "sitemap.xml";

// The sitemap (sitemaps.org protocol 0.9) of the site published at
// `site_url`: the index page, dated `index_time`, then `pages` in their
// order, each with its address (the site's plus its percent-encoded name)
// and the modification time of its output page.
std::string ComposeSitemap(const std::string& site_url, std::int64_t index_time,
                           const std::vector<PublishedPage>& pages);

}  // namespace publish

#endif  // TARNWELL_PUBLISH_SITEMAP_H_
