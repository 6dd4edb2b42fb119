#ifndef TARNWELL_PUBLISH_PUBLISHED_PAGE_H_
#define TARNWELL_PUBLISH_PUBLISHED_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace publish {

// A page of the built site as the sitemap and the feed tell of it. The texts
// are views into the caller's (the register's lines), copied for no page.
struct PublishedPage {
  std::string_view name;      // its file name in output/, as the index links it
  std::string_view category;  // bytes, as the index shows it
  std::string_view title;     // bytes, as the index shows it
  // The charset the page declares, for a title that is not UTF-8.
  std::string charset;
  std::int64_t source_time = 0;  // nanoseconds since the epoch
  std::int64_t output_time = 0;
  // Whether the build found its source (else its title's charset is read
  // from its output page).
  bool has_source = true;
};

}  // namespace publish

#endif  // TARNWELL_PUBLISH_PUBLISHED_PAGE_H_
