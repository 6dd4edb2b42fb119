#ifndef TARNWELL_EXTERNAL_WEB_PROBER_H_
#define TARNWELL_EXTERNAL_WEB_PROBER_H_

// Asks other web sites whether the addresses a site links to are there: on
// libcurl's multi interface, all hosts at once, each as politely as
// HostSchedule allows.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "external/host_schedule.h"
#include "external/verdict.h"

namespace external {

struct ProbeRequest {
  std::string url;   // as WebAddress's request: no fragment
  std::string host;  // in small letters
  // Its page is wanted, to look fragments up in: asked with GET, and read
  // up to ProberSettings::max_page_bytes when it is HTML.
  bool wants_page = false;
};

struct ProbeResult {
  bool answered = false;  // false when stopped or out of time first
  Verdict verdict;
  std::string final_url;  // where the redirects, if any, ended
};

// The page answered to a request that wants it, lent to the caller.
struct AnsweredPage {
  bool html = false;
  bool cut = false;  // longer than max_page_bytes: only its start is here
  const std::string& text;
};

struct ProberSettings {
  HostSchedule::Limits limits;
  RetryRules retry;
  std::chrono::seconds total_timeout{900};
  bool include_private = false;
  std::string user_agent;
  std::size_t max_page_bytes = 4 << 20;
  int max_redirects = 10;
};

struct ProbeProgress {
  std::size_t answered = 0;
  std::size_t total = 0;
  std::size_t hosts_waiting = 0;
};

struct ProbeEvents {
  // A request is answered: its result, and its page if it wanted one.
  std::function<void(std::size_t index, const ProbeResult&,
                     const AnsweredPage*)>
      answered;
  // About ten times a second while requests run.
  std::function<void(const ProbeProgress&)> progress;
};

// Answers every request, or stops when `stop` is set or the total time
// runs out; a request not answered then stays `answered = false` (out of
// time: an unverified verdict saying so).
std::vector<ProbeResult> ProbeAll(const std::vector<ProbeRequest>& requests,
                                  const ProberSettings& settings,
                                  const std::atomic<bool>& stop,
                                  const ProbeEvents& events);

}  // namespace external

#endif  // TARNWELL_EXTERNAL_WEB_PROBER_H_
