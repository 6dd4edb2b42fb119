#ifndef TARNWELL_EXTERNAL_EXTERNAL_CHECK_H_
#define TARNWELL_EXTERNAL_EXTERNAL_CHECK_H_

// --check --external: whether the links a site holds to other web sites
// still lead somewhere, told as findings at every place that holds them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "check/external_links.h"
#include "check/finding.h"

namespace site {
class FileSystem;
}

namespace external {

struct ExternalProgress {
  std::size_t answered = 0;  // addresses answered, or found in the cache
  std::size_t total = 0;     // addresses to ask
  std::size_t hosts_waiting = 0;
  std::size_t findings = 0;  // addresses with a finding so far
};

struct ExternalCheckOptions {
  std::string user_agent;
  std::string cache_path;  // "" keeps no results
  std::time_t now = 0;
  // The first pause before asking a failing host again; doubled each try.
  std::chrono::milliseconds backoff{1000};
  std::size_t max_page_bytes = 4 << 20;  // read to look a fragment up
  std::function<void(const ExternalProgress&)> progress = nullptr;
};

struct ExternalSummary {
  bool stopped = false;           // `stop` was set before every link was asked
  std::size_t asked = 0;          // addresses asked of their hosts
  std::size_t cached = 0;         // addresses the cache answered
  std::size_t private_hosts = 0;  // links to private hosts, not asked
  std::size_t excluded = 0;       // links the site's exclude patterns skip
  std::string cache_problem;      // why the results could not be kept
};

// Asks the hosts of `links` (by their settings) and adds a finding for
// each place of a link that is broken ("external"), moved for good
// ("external") or could not be verified ("unverified"). The cache is read
// and written through `fs`.
ExternalSummary CheckExternalLinks(const check::ExternalLinks& links,
                                   site::FileSystem& fs,
                                   const ExternalCheckOptions& options,
                                   const std::atomic<bool>& stop,
                                   std::vector<check::Finding>& findings);

}  // namespace external

#endif  // TARNWELL_EXTERNAL_EXTERNAL_CHECK_H_
