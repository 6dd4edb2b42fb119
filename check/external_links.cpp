#include "check/external_links.h"

#include <utility>

namespace check {

void ExternalLinks::Add(const std::string& shown_path, unsigned line,
                        std::string url, const std::string& written) {
  // A page's links come together: its path is kept once.
  if (paths_.empty() || paths_.back() != shown_path) {
    paths_.push_back(shown_path);
  }
  const Place place{static_cast<std::uint32_t>(paths_.size() - 1), line};
  const auto [found, added] = link_index_.try_emplace(url, links_.size());
  if (added) links_.push_back({std::move(url), written, {}});
  links_[found->second].places.push_back(place);
}

}  // namespace check
