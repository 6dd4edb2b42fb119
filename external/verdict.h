#ifndef TARNWELL_EXTERNAL_VERDICT_H_
#define TARNWELL_EXTERNAL_VERDICT_H_

// What one answer of a host says of a link, and what to ask next.

#include <chrono>
#include <optional>
#include <string>

namespace external {

enum class Outcome {
  kFine,        // answered 2xx
  kBroken,      // surely gone: a finding of kind "external"
  kMoved,       // answered 2xx at the end of a permanent redirect
  kUnverified,  // the host would not say: a finding of kind "unverified"
  kSkipped,     // not asked: a private host, or a site's exclusion
};

struct Verdict {
  Outcome outcome = Outcome::kFine;
  std::string status;         // "404", or what went wrong: "timeout"
  std::string reason;         // said after the link: "the host answers 404 ..."
  std::string moved_to = {};  // for kMoved: the address to link instead
  bool operator==(const Verdict&) const = default;
};

// How the name of a host that could not be looked up stands.
enum class NameLookup { kNotTried, kMissing, kFailed };

// One request's end, as libcurl told it.
struct Answer {
  bool head = false;
  int curl_code = 0;     // a CURLcode
  long os_errno = 0;     // CURLINFO_OS_ERRNO
  long status = 0;       // the HTTP status, 0 for none
  std::string redirect;  // the Location answered, made absolute
  std::string error;     // libcurl's own words
  std::string host;
  bool refused_private = false;  // the name led to a private address
  NameLookup name = NameLookup::kNotTried;
  // The host's Retry-After, in seconds from now.
  std::optional<long> retry_after = std::nullopt;
};

// The limits the decision keeps to.
struct RetryRules {
  int retries = 2;  // more tries of one request
  std::chrono::seconds retry_after_max{60};
  std::chrono::milliseconds backoff{1000};  // doubled at each try
  int timeout_seconds = 20;
};

enum class Step {
  kDone,    // `verdict` holds
  kGet,     // ask again with GET: the host may not take HEAD
  kRetry,   // ask again after `wait`
  kFollow,  // a redirect to `answer.redirect`
};

struct Decision {
  Step step = Step::kDone;
  Verdict verdict = {};
  std::chrono::milliseconds wait{0};
};

// What `answer`, to the `tries`th try (0 for the first) of a request, says.
Decision Decide(const Answer& answer, int tries, const RetryRules& rules);

// "404 Not Found", "418" for a status without a common name.
std::string StatusText(long status);

}  // namespace external

#endif  // TARNWELL_EXTERNAL_VERDICT_H_
