#include "external/verdict.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

namespace external {
namespace {

Decision Done(Outcome outcome, std::string status, std::string reason) {
  return {Step::kDone, {outcome, std::move(status), std::move(reason), {}}};
}

std::string Seconds(long seconds) {
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 7200) return std::to_string((seconds + 59) / 60) + " min";
  return std::to_string((seconds + 3599) / 3600) + " h";
}

// A failure that may pass: asked again after the host's Retry-After (when
// within the limit) or a growing pause, else told as unverified.
Decision RetryOr(const Answer& answer, int tries, const RetryRules& rules,
                 std::string status, std::string reason) {
  const bool too_long =
      answer.retry_after && *answer.retry_after > rules.retry_after_max.count();
  if (!too_long && tries < rules.retries) {
    const std::chrono::milliseconds wait =
        answer.retry_after ? std::chrono::milliseconds(
                                 std::chrono::seconds(*answer.retry_after))
                           : rules.backoff * (1 << tries);
    return {Step::kRetry, {}, wait};
  }
  if (tries > 0) reason += " (asked " + std::to_string(tries + 1) + " times)";
  if (answer.retry_after) {
    reason += "; the host says to ask again in " + Seconds(*answer.retry_after);
  }
  return Done(Outcome::kUnverified, std::move(status), std::move(reason));
}

Decision DecideStatus(const Answer& answer, int tries,
                      const RetryRules& rules) {
  const long status = answer.status;
  const std::string code = std::to_string(status);
  const std::string says = "the host answers " + StatusText(status);
  if (status >= 200 && status < 300) return Done(Outcome::kFine, code, {});
  if (status >= 300 && status < 400) {
    if (!answer.redirect.empty()) return {Step::kFollow, {}, {}};
    if (status == 304) return Done(Outcome::kFine, code, {});
    return Done(Outcome::kUnverified, code, says + " and no address to go to");
  }
  if (status == 429) {
    return RetryOr(answer, tries, rules, code, says + ": it rations requests");
  }
  // Many hosts answer HEAD wrongly; a GET has the last word.
  if (answer.head && status >= 400) return {Step::kGet, {}, {}};
  if (status == 401 || status == 407) {
    return Done(Outcome::kUnverified, code, says + ": it asks for a login");
  }
  if (status == 403) {
    return Done(Outcome::kUnverified, code,
                says + ": some hosts refuse link checkers");
  }
  if (status >= 500) return RetryOr(answer, tries, rules, code, says);
  if (status >= 400) return Done(Outcome::kBroken, code, says);
  return Done(Outcome::kUnverified, code, says);
}

}  // namespace

std::string StatusText(long status) {
  struct Name {
    long status;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const Name& name : kNames) {
    if (name.status == status) {
      return std::to_string(status) + " " + name.text;
    }
  }
  return std::to_string(status);
}

Decision Decide(const Answer& answer, int tries, const RetryRules& rules) {
  if (answer.refused_private) {
    return Done(Outcome::kSkipped, "private",
                "the host " + answer.host + " is on a private network");
  }
  if (answer.curl_code == CURLE_OK && answer.status != 0) {
    return DecideStatus(answer, tries, rules);
  }
  const std::string error =
      answer.error.empty()
          ? curl_easy_strerror(static_cast<CURLcode>(answer.curl_code))
          : answer.error;
  switch (answer.curl_code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      if (answer.name == NameLookup::kMissing) {
        return Done(Outcome::kBroken, "host-not-found",
                    "the host " + answer.host + " does not exist");
      }
      return Done(Outcome::kUnverified, "lookup-failed",
                  "the name " + answer.host + " could not be looked up");
    case CURLE_COULDNT_CONNECT:
      if (answer.os_errno == ECONNREFUSED) {
        return Done(Outcome::kBroken, "refused",
                    "the host " + answer.host + " refuses connections");
      }
      return RetryOr(answer, tries, rules, "unreachable",
                     "the host " + answer.host + " cannot be reached (" +
                         std::strerror(static_cast<int>(answer.os_errno)) +
                         ")");
    case CURLE_OPERATION_TIMEDOUT:
      return RetryOr(
          answer, tries, rules, "timeout",
          "no answer within " + std::to_string(rules.timeout_seconds) + " s");
    case CURLE_PEER_FAILED_VERIFICATION:
      return Done(Outcome::kBroken, "tls",
                  "the host's TLS certificate fails verification: " + error);
    case CURLE_SSL_CONNECT_ERROR:
      return Done(Outcome::kUnverified, "tls",
                  "no TLS connection could be made: " + error);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
      if (answer.head) return {Step::kGet, {}, {}};
      return RetryOr(answer, tries, rules, "reset",
                     "the connection was cut (" + error + ")");
    default:
      return Done(Outcome::kUnverified, "error", error);
  }
}

}  // namespace external
