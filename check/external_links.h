#ifndef TARNWELL_CHECK_EXTERNAL_LINKS_H_
#define TARNWELL_CHECK_EXTERNAL_LINKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "publish/site_settings.h"

namespace check {

// The links of the site to other web sites, each address once with every
// place that holds it, gathered by the check for --check --external.
class ExternalLinks {
 public:
  struct Place {
    std::uint32_t path;  // into Path()
    unsigned line;
  };
  struct Link {
    std::string url;      // as WebAddress gives it: cleaned, fragment kept
    std::string written;  // as the first place writes it
    std::vector<Place> places;
  };

  // A link to `url` (WebAddress of `written`) at `shown_path`:`line`.
  void Add(const std::string& shown_path, unsigned line, std::string url,
           const std::string& written);

  const std::vector<Link>& links() const { return links_; }
  const std::string& Path(const Place& place) const {
    return paths_[place.path];
  }

  // Whether to check them: the command line's word (--external,
  // --no-external), else tarnwell.toml's [check] external.
  std::optional<bool> asked;
  bool Wanted() const { return asked.value_or(settings.enabled); }

  // What tarnwell.toml's [check] says of them; the defaults without it.
  publish::SiteSettings::ExternalCheck settings;
  // The kinds of finding the site switches off ([check] skip).
  std::vector<std::string> skipped;

 private:
  std::vector<std::string> paths_;
  std::unordered_map<std::string, std::size_t> link_index_;
  std::vector<Link> links_;
};

}  // namespace check

#endif  // TARNWELL_CHECK_EXTERNAL_LINKS_H_
