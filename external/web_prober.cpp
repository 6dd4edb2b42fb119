/*
 * Drives a batch of web requests from one thread through libcurl's multi interface and turns each
 * outcome into a verdict. Run queues one job per request, then loops: it starts the jobs the
 * schedule gives out, lets libcurl work and hands finished transfers to Finish. There Decide picks
 * a GET in place of HEAD, a retry, a redirect to follow, or the end, where Complete writes the
 * result; the other steps normally put the job back in the schedule. A job's number indexes
 * requests_, chains_ and results_ alike, so a chain keeps its state from one transfer to the next.
 */
#include "external/web_prober.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

#include "external/web_address.h"

namespace external {
namespace {

using Clock = HostSchedule::Clock;

// Where one request has got to, across its redirects and tries.
struct Chain {
  std::string url;
  std::string host;
  bool head = true;
  // Retries made at the current address with the current method; a switch to GET and a followed
  // redirect both set it back to 0.
  int tries = 0;
  int redirects = 0;
  // Addresses already left through a redirect. The current one is in `url` until Follow moves on,
  // so the loop check compares both.
  std::vector<std::string> visited;
  // The address a run of permanent redirects from the link leads to.
  std::string moved_to;
  // The status of the first redirect in that run: a 301 followed by a 308 keeps "301".
  std::string moved_status;
  bool permanent = true;  // every redirect so far was permanent
};

// One request on the wire.
struct Transfer {
  std::size_t index = 0;
  std::size_t host = 0;
  CURL* easy = nullptr;
  bool head = true;
  bool wants_page = false;
  bool include_private = false;
  std::size_t max_page_bytes = 0;
  bool cut_on_purpose = false;
  bool refused_private = false;
  bool html = false;
  bool page_cut = false;
  bool type_known = false;
  std::string page;
  char error[CURL_ERROR_SIZE] = {};
};

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(),
                    [](char a, char b) {
                      return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
                    });
}

// The answer's body is read only as far as it is wanted: not at all for a
// link without a fragment, up to the page limit for one with.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count,
                      void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The first piece of the body comes after the headers, so status and type are known here and
  // decide once whether any of the body is kept.
  if (!t.type_known) {
    t.type_known = true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const char* type = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type);
    t.html = type != nullptr && (StartsWithNoCase(type, "text/html") ||
                                 StartsWithNoCase(type, "application/xhtml"));
    if (!t.wants_page || !t.html || status < 200 || status >= 300) {
      t.cut_on_purpose = true;
      // Taking fewer bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR;
      // cut_on_purpose, set first, lets Finish count that as success.
      return 0;
    }
  }
  // The page never outgrows the limit, so this cannot wrap below zero. With a limit of 4096, 4000
  // bytes held and 200 arriving, room is 96: 96 bytes are appended and the transfer is cut.
  const std::size_t room = t.max_page_bytes - t.page.size();
  t.page.append(data, std::min(bytes, room));
  if (bytes >= room) {
    t.page_cut = true;
    t.cut_on_purpose = true;
    return 0;
  }
  return bytes;
}

// A name that leads to a private network is not connected to, unless the
// site asks for it: a link must not make the check reach into the network
// it runs in.
curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& t = *static_cast<Transfer*>(user);
  // This sees the address the lookup gave, just before connecting, so it also catches a
  // public-looking name that resolves to a private network, which IsPrivateHostName cannot tell
  // from the name.
  if (!t.include_private && IsPrivateAddress(&address->addr)) {
    t.refused_private = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

// Whether the name is missing, or its lookup failed for now (no network,
// a resolver that does not answer): libcurl's error does not say which.
NameLookup LookUp(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found != nullptr) freeaddrinfo(found);
  if (result == 0) return NameLookup::kFailed;  // there now: count it failed
  // Only EAI_NONAME is taken as proof that the name does not exist; every other error may pass, so
  // it counts as a failed lookup.
  return result == EAI_NONAME ? NameLookup::kMissing : NameLookup::kFailed;
}

// Reads the header in both its forms, a number of seconds or an HTTP date, and gives seconds from
// now; nothing when it is absent or unreadable. It must run before the handle is cleaned up.
std::optional<long> RetryAfter(CURL* easy) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) !=
          CURLHE_OK ||
      header == nullptr) {
    return std::nullopt;
  }
  const std::string value = header->value;
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    // Ten digits or more are capped, since std::stol throws on a number that does not fit a long;
    // nine digits fit even one of 32 bits.
    return value.size() > 9 ? 999999999L : std::stol(value);
  }
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when < 0) return std::nullopt;
  // A date already past gives 0, not a negative wait.
  return std::max<long>(0, static_cast<long>(when - std::time(nullptr)));
}

class Prober {
 public:
  Prober(const std::vector<ProbeRequest>& requests,
         const ProberSettings& settings, const std::atomic<bool>& stop,
         const ProbeEvents& events)
      : requests_(requests),
        settings_(settings),
        stop_(stop),
        events_(events),
        schedule_(settings.limits),
        chains_(requests.size()),
        results_(requests.size()) {}

  // Transfers are still running here after a stop, a time-out or an exception. Each handle leaves
  // the multi handle before its own cleanup, and the multi handle goes last, the order libcurl
  // asks for. The Transfer objects that libcurl points into are freed only afterwards, with
  // running_.
  ~Prober() {
    for (auto& [easy, transfer] : running_) {
      curl_multi_remove_handle(multi_, easy);
      curl_easy_cleanup(easy);
    }
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  std::vector<ProbeResult> Run() {
    // libcurl's global set-up is done once per process, however many probers run; a failure is
    // remembered, and every later Run throws too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    multi_ = initialised ? curl_multi_init() : nullptr;
    if (multi_ == nullptr) throw std::runtime_error("cannot start libcurl");
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS,
                      static_cast<long>(settings_.limits.connections));
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(settings_.limits.per_host));
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(settings_.limits.connections));
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      chains_[i].url = requests_[i].url;
      chains_[i].host = requests_[i].host;
      chains_[i].head = !requests_[i].wants_page;
      schedule_.Add(requests_[i].host, i);
    }
    const Clock::time_point deadline = Clock::now() + settings_.total_timeout;
    Clock::time_point last_progress{};
    while (answered_ < requests_.size() && !stop_.load()) {
      Clock::time_point now = Clock::now();
      if (now >= deadline) {
        RunOutOfTime();
        break;
      }
      while (const auto start = schedule_.Take(now)) Start(*start);
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        // Finish removes the handle, which ends the message's life, so both values are passed as
        // arguments and the message is not read afterwards.
        if (message->msg == CURLMSG_DONE) {
          Finish(message->easy_handle, message->data.result);
        }
      }
      now = Clock::now();
      if (events_.progress && now - last_progress >= kProgressEvery) {
        last_progress = now;
        events_.progress(
            {answered_, requests_.size(), schedule_.HostsWaiting()});
      }
      if (answered_ == requests_.size()) break;
      auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(kProgressEvery);
      if (const auto next = schedule_.NextStart()) {
        // Sleeps until the next start but at most 100 ms, so that progress and `stop` are looked
        // at regularly. A start due in 250 ms gives 100, one in 30.2 ms gives 31, an overdue one
        // 0. Rounding up avoids waking just before the start and spinning.
        wait = std::clamp(
            std::chrono::ceil<std::chrono::milliseconds>(*next - now),
            std::chrono::milliseconds(0), wait);
      }
      if (wait.count() > 0 || running_.empty()) {
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()),
                        nullptr);
      }
    }
    if (events_.progress) {
      events_.progress({answered_, requests_.size(), schedule_.HostsWaiting()});
    }
    // The results are moved out, so a Prober serves for one Run only.
    return std::move(results_);
  }

 private:
  static constexpr auto kProgressEvery = std::chrono::milliseconds(100);

  // Builds a fresh easy handle for the chain's current address. Only what the chain holds carries
  // over from earlier tries.
  void Start(const HostSchedule::Start& start) {
    const Chain& chain = chains_[start.job];
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.index = start.job;
    t.host = start.host;
    t.head = chain.head;
    t.wants_page = requests_[start.job].wants_page;
    t.include_private = settings_.include_private;
    t.max_page_bytes = settings_.max_page_bytes;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) throw std::runtime_error("out of memory");
    CURL* easy = t.easy;
    const long timeout_ms = settings_.retry.timeout_seconds * 1000L;
    curl_easy_setopt(easy, CURLOPT_URL, chain.url.c_str());
    if (t.head) {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // Redirects are followed here, each a request to its own host.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for its time-outs, which do not mix well with the lookup
    // threads that NameOf starts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &t);
    if (t.wants_page) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_multi_add_handle(multi_, easy);
    // libcurl holds pointers to the Transfer and its error buffer. Moving the unique_ptr leaves
    // the object where it is, so they stay good until Finish or the destructor cleans up the
    // handle.
    running_.emplace(easy, std::move(transfer));
  }

  void Finish(CURL* easy, CURLcode code) {
    const auto found = running_.find(easy);
    // Taken out of the map but kept alive to the end of the function, because Complete may lend
    // its page to the caller.
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    running_.erase(found);
    Transfer& t = *transfer;
    Chain& chain = chains_[t.index];
    Answer answer;
    answer.head = t.head;
    answer.curl_code =
        t.cut_on_purpose && code == CURLE_WRITE_ERROR ? CURLE_OK : code;
    // Everything wanted from the handle is copied into `answer` before the cleanup below, which
    // frees the strings libcurl returned.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &answer.os_errno);
    if (answer.status >= 300 && answer.status < 400) {
      const char* location = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      if (location != nullptr) answer.redirect = location;
    }
    answer.error = t.error;
    answer.host = chain.host;
    answer.refused_private = t.refused_private;
    if (answer.status == 429 || answer.status == 503) {
      answer.retry_after = RetryAfter(easy);
    }
    if (code == CURLE_COULDNT_RESOLVE_HOST) answer.name = NameOf(chain.host);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    t.easy = nullptr;

    // Read after NameOf, which may have waited up to two seconds, so that retry waits count from
    // now.
    const Clock::time_point now = Clock::now();
    schedule_.Finished(t.host, now);
    const Decision decision = Decide(answer, chain.tries, settings_.retry);
    switch (decision.step) {
      case Step::kGet:
        chain.head = false;
        // The GET gets a full set of tries of its own, whatever the HEAD used up.
        chain.tries = 0;
        schedule_.Add(chain.host, t.index);
        break;
      case Step::kRetry:
        ++chain.tries;
        // With a Retry-After the wait is laid on the host as well as this job; otherwise only this
        // job is put off.
        if (answer.retry_after) schedule_.Hold(t.host, now + decision.wait);
        schedule_.Add(chain.host, t.index, now + decision.wait);
        break;
      case Step::kFollow:
        Follow(t.index, answer);
        break;
      case Step::kDone:
        Complete(t.index, decision.verdict, &t);
        break;
    }
  }

  // The lookup runs beside the transfers, waited for a moment: a resolver
  // that answers slowly holds up no more than a few of them, and after
  // three such, names are no longer looked up again.
  NameLookup NameOf(const std::string& host) {
    // The name is entered as kFailed first, so a lookup that is slow or not made leaves that
    // answer for later requests to the same host.
    const auto [found, added] = names_.try_emplace(host, NameLookup::kFailed);
    if (!added || slow_lookups_ >= 3) return found->second;
    if (IsReservedInvalidName(host))
      return found->second = NameLookup::kMissing;
    auto answer = std::make_shared<std::promise<NameLookup>>();
    std::future<NameLookup> looked_up = answer->get_future();
    // The detached thread may outlive this call and even the Prober, so it owns a copy of the name
    // and a share of the promise and touches no member. A future taken from a promise does not
    // block when destroyed, unlike one from std::async.
    std::thread([host, answer] { answer->set_value(LookUp(host)); }).detach();
    if (looked_up.wait_for(std::chrono::seconds(2)) !=
        std::future_status::ready) {
      ++slow_lookups_;
      return found->second;
    }
    return found->second = looked_up.get();
  }

  void Follow(std::size_t index, const Answer& answer) {
    Chain& chain = chains_[index];
    const std::string& next = answer.redirect;
    if (!StartsWithNoCase(next, "http://") &&
        !StartsWithNoCase(next, "https://")) {
      Complete(index,
               {Outcome::kUnverified, std::to_string(answer.status),
                "redirects to \"" + next + "\", which is not a web address"});
      return;
    }
    // Tested before the redirect limit, so a loop is reported as one even when the limit is
    // reached too.
    if (next == chain.url ||
        std::find(chain.visited.begin(), chain.visited.end(), next) !=
            chain.visited.end()) {
      Complete(index, {Outcome::kBroken, "redirect-loop",
                       "redirects in a loop, back to \"" + next + "\""});
      return;
    }
    // With a limit of 10, ten redirects are followed and the eleventh ends the chain.
    if (chain.redirects >= settings_.max_redirects) {
      Complete(index, {Outcome::kBroken, "too-many-redirects",
                       "redirects more than " +
                           std::to_string(settings_.max_redirects) + " times"});
      return;
    }
    WebAddress address;
    std::string problem;
    if (!SplitWebAddress(next, address, problem)) {
      Complete(index, {Outcome::kUnverified, std::to_string(answer.status),
                       "redirects to \"" + next + "\", which " + problem});
      return;
    }
    const bool permanent = answer.status == 301 || answer.status == 308;
    // Only an unbroken run from the start counts. After 301, 308, 302, moved_to is the 308's
    // target and moved_status "301"; after 302, 301, moved_to stays empty, and a good end is
    // reported as fine.
    if (chain.permanent && permanent) {
      chain.moved_to = next;
      if (chain.moved_status.empty()) {
        chain.moved_status = std::to_string(answer.status);
      }
    }
    chain.permanent = chain.permanent && permanent;
    chain.visited.push_back(chain.url);
    chain.url = address.request;
    chain.host = address.host;
    // Each new address starts with HEAD again where no page is wanted, even if the last one needed
    // a GET.
    chain.head = !requests_[index].wants_page;
    chain.tries = 0;
    ++chain.redirects;
    // Checked after the chain has moved on, so final_url names the private address that was not
    // asked.
    if (!settings_.include_private && IsPrivateHostName(address.host)) {
      Complete(index, {Outcome::kSkipped, "private",
                       "redirects to the private host " + address.host});
      return;
    }
    schedule_.Add(chain.host, index);
  }

  // Ends a job for good: it must be called once per index, since each call counts towards
  // answered_, which ends Run's loop.
  void Complete(std::size_t index, Verdict verdict,
                const Transfer* transfer = nullptr) {
    const Chain& chain = chains_[index];
    if (verdict.outcome == Outcome::kFine && !chain.moved_to.empty()) {
      // The link works but should point elsewhere, so a fine answer becomes kMoved with the new
      // address.
      verdict = {Outcome::kMoved, chain.moved_status, {}, chain.moved_to};
    } else if (chain.redirects > 0 && verdict.outcome != Outcome::kFine &&
               verdict.outcome != Outcome::kSkipped &&
               verdict.status != "redirect-loop" &&
               verdict.status != "too-many-redirects") {
      verdict.reason += " at \"" + chain.url + "\", where it redirects";
    }
    ProbeResult& result = results_[index];
    result.answered = true;
    result.verdict = std::move(verdict);
    result.final_url = chain.url;
    ++answered_;
    if (!events_.answered) return;
    // A page is passed on only from a finished GET; Follow gives no transfer. It refers to text
    // that Finish frees on return, so a handler must copy what it keeps.
    if (transfer != nullptr && transfer->wants_page && !transfer->head &&
        result.verdict.outcome != Outcome::kBroken) {
      const AnsweredPage page{transfer->html, transfer->page_cut,
                              transfer->page};
      events_.answered(index, result, &page);
    } else {
      events_.answered(index, result, nullptr);
    }
  }

  // What the total time-out left unanswered is told as such.
  void RunOutOfTime() {
    const std::string reason = "not asked: the check's total_timeout of " +
                               std::to_string(settings_.total_timeout.count()) +
                               " s ran out first";
    // Chains still on the wire are included; their handles stay in running_ for the destructor. A
    // stop, by contrast, leaves such results with `answered` false.
    for (std::size_t i = 0; i < results_.size(); ++i) {
      if (results_[i].answered) continue;
      results_[i].answered = true;
      results_[i].verdict = {Outcome::kUnverified, "total-timeout", reason};
      results_[i].final_url = chains_[i].url;
      if (events_.answered) events_.answered(i, results_[i], nullptr);
    }
    answered_ = results_.size();
  }

  // These four are references to ProbeAll's arguments, which outlive the Prober because it exists
  // only within that call.
  const std::vector<ProbeRequest>& requests_;
  const ProberSettings& settings_;
  const std::atomic<bool>& stop_;
  const ProbeEvents& events_;
  HostSchedule schedule_;
  std::vector<Chain> chains_;
  std::vector<ProbeResult> results_;
  std::size_t answered_ = 0;
  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;
  std::unordered_map<std::string, NameLookup> names_;
  int slow_lookups_ = 0;
};

}  // namespace

std::vector<ProbeResult> ProbeAll(const std::vector<ProbeRequest>& requests,
                                  const ProberSettings& settings,
                                  const std::atomic<bool>& stop,
                                  const ProbeEvents& events) {
  return Prober(requests, settings, stop, events).Run();
}

}  // namespace external
