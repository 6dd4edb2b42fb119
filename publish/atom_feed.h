#ifndef TARNWELL_PUBLISH_ATOM_FEED_H_
#define TARNWELL_PUBLISH_ATOM_FEED_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "publish/published_page.h"
#include "publish/site_settings.h"

namespace publish {

// What every feed this program writes holds, and a feed written by hand
// does not: the build removes only a feed that holds it.
inline constexpr char kFeedMark[] = "<generator>Tarnwell</generator>";

// Of the pages offered one by one, the `count` whose sources were modified
// last, newest first; pages of the same time keep the order they were
// offered in. Holds no more than `count` pages at any time.
class NewestPages {
 public:
  explicit NewestPages(std::size_t count) : count_(count) {}

  void Offer(const PublishedPage& page);
  std::vector<PublishedPage>& pages() { return pages_; }

 private:
  std::size_t count_;
  std::vector<PublishedPage> pages_;
};

// The Atom feed (RFC 4287) of `entries`, in their order. Its title is the
// settings' title, else `folder_name`; its author the settings' author,
// else its title; its id the site's address; its own address the site's
// address and `feed_name`; it is as new as its newest entry, or `empty_time`
// when it has none. A title that is not UTF-8 is
// converted from its page's charset, a category (a folder name) from
// Latin-1.
std::string ComposeFeed(const SiteSettings& settings,
                        const std::string& folder_name,
                        const std::vector<PublishedPage>& entries,
                        std::int64_t empty_time, const std::string& feed_name);

}  // namespace publish

#endif  // TARNWELL_PUBLISH_ATOM_FEED_H_
