/*
 * Checks the site's links to other web sites and adds a finding for each place where a link has a
 * problem. Links are first grouped into one Request per address, so that a page is asked for once
 * however many links and fragments lead to it. Requests the cache can answer in full are settled
 * from it; ProbeAll asks for the rest, and its callback fills in the verdicts. The new answers
 * then go into the cache, and each link gets its verdict through the index of its request.
 */
#include "external/external_check.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "check/html_scan.h"
#include "external/link_cache.h"
#include "external/web_address.h"
#include "external/web_prober.h"
#include "site/error.h"

namespace external {
namespace {

// A fragment needs an anchor unless it names the top of the page, as for
// the site's own links.
bool NeedsAnchor(const std::string& fragment) {
  // Lowered by hand for ASCII only, so that "#TOP" counts as the top of the page whatever the
  // locale. A fragment that starts with ":~:" is a text directive for the browser and names no
  // anchor.
  std::string lower = fragment;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return !fragment.empty() && lower != "top" && !fragment.starts_with(":~:");
}

// One address asked of its host, for every link that leads there.
struct Request {
  // Copied from the first link that leads here, so its fragment is that link's own. For the other
  // links the fragment has to come from their own WebAddress.
  WebAddress address;
  std::vector<std::size_t> links;      // into ExternalLinks::links()
  std::vector<std::string> fragments;  // those that need an anchor
  bool from_cache = false;
  Verdict verdict;
  // Fragment -> found in the page; missing from the map: not known.
  std::unordered_map<std::string, Verdict> anchors;
};

// The cache key of one fragment's verdict. The verdict of the page itself is kept under the plain
// request, so the two never share an entry.
std::string FragmentKey(const Request& request, const std::string& fragment) {
  return request.address.request + "#" + fragment;
}

// What the page says of each fragment the links want of it.
void LookUpFragments(Request& request, const AnsweredPage& page,
                     std::size_t max_bytes) {
  if (!page.html) return;  // a PDF's "#page=2" is not an anchor
  const check::HtmlFacts facts = check::ScanHtml(page.text);
  for (const std::string& fragment : request.fragments) {
    const bool found =
        std::any_of(facts.anchors.begin(), facts.anchors.end(),
                    [&](const check::HtmlItem& anchor) {
                      // Pages rendered from Markdown often prefix their ids so,
                      // and their scripts lead the bare fragment there.
                      return anchor.value == fragment ||
                             anchor.value == "user-content-" + fragment;
                    });
    if (found) {
      request.anchors[fragment] = {Outcome::kFine, "200", {}, {}};
    } else if (page.cut || facts.unparsed) {
      // Not finding the anchor proves nothing when only part of the page was read or parsed, so
      // this is unverified and not broken. The limit is shown in MiB: 4194304 >> 20 is 4.
      request.anchors[fragment] = {
          Outcome::kUnverified, "page-too-long",
          "the page has no id or <a name> \"" + fragment + "\" in its first " +
              std::to_string(max_bytes >> 20) + " MiB, and is longer"};
    } else {
      // The whole page was read here, so the anchor really is missing.
      request.anchors[fragment] = {
          Outcome::kBroken, "anchor",
          "the page has no id or <a name> \"" + fragment + "\""};
    }
  }
}

// The verdict that holds for a link: its address's, or its fragment's once
// the address is fine.
const Verdict* VerdictFor(const Request& request, const WebAddress& address) {
  // A page that has moved was still reached, so its anchors count. A missing anchor then takes the
  // place of the note about the move.
  const bool fine = request.verdict.outcome == Outcome::kFine ||
                    request.verdict.outcome == Outcome::kMoved;
  if (fine && address.has_fragment && NeedsAnchor(address.fragment)) {
    const auto anchor = request.anchors.find(address.fragment);
    // A fragment that is not in the map was never looked up, for example because the page is not
    // HTML. The verdict of the page then holds.
    if (anchor != request.anchors.end() &&
        anchor->second.outcome != Outcome::kFine) {
      return &anchor->second;
    }
  }
  return &request.verdict;
}

// Has to agree with AddFindings, which reports the same outcomes: broken, moved and unverified.
bool IsFinding(const Verdict& verdict) {
  return verdict.outcome != Outcome::kFine &&
         verdict.outcome != Outcome::kSkipped;
}

void AddFindings(const check::ExternalLinks& links,
                 const check::ExternalLinks::Link& link, const Verdict& verdict,
                 std::vector<check::Finding>& findings) {
  std::string kind = "external";
  std::string message = "\"" + link.written + "\": ";
  switch (verdict.outcome) {
    case Outcome::kBroken:
      message += verdict.reason;
      break;
    case Outcome::kMoved:
      message += "moved for good (" + verdict.status + ") to \"" +
                 verdict.moved_to + "\": link the new address";
      break;
    case Outcome::kUnverified:
      kind = "unverified";
      message += "not verified: " + verdict.reason;
      break;
    default:
      return;
  }
  // One finding for each place the link is written, all with the same message, cause and status.
  for (const check::ExternalLinks::Place& place : link.places) {
    check::Finding finding{links.Path(place), place.line, kind, message,
                           link.written};
    finding.cause = link.url;
    finding.status = verdict.status;
    findings.push_back(std::move(finding));
  }
}

}  // namespace

ExternalSummary CheckExternalLinks(const check::ExternalLinks& links,
                                   site::FileSystem& fs,
                                   const ExternalCheckOptions& options,
                                   const std::atomic<bool>& stop,
                                   std::vector<check::Finding>& findings) {
  const auto& settings = links.settings;
  ExternalSummary summary;
  LinkCache cache(options.cache_path, options.now,
                  std::chrono::hours(settings.cache_age));
  // Has to come before the first Find below.
  cache.Load(fs);

  // Each address once, whatever fragments its links add.
  std::vector<Request> requests;
  // From an address to its index in requests. An index stays valid while the vector grows; a
  // pointer would not.
  std::unordered_map<std::string, std::size_t> request_of;
  std::vector<WebAddress> addresses(links.links().size());
  // SIZE_MAX marks a link without a request: excluded, impossible to open or on a private host.
  // The last loop skips these.
  std::vector<std::size_t> link_request(links.links().size(), SIZE_MAX);
  for (std::size_t i = 0; i < links.links().size(); ++i) {
    const check::ExternalLinks::Link& link = links.links()[i];
    // Tested before the address is taken apart, so an excluded link gets no finding even if its
    // address is malformed.
    const bool excluded =
        std::any_of(settings.exclude.begin(), settings.exclude.end(),
                    [&](const std::string& pattern) {
                      return MatchesUrlPattern(link.url, pattern);
                    });
    if (excluded) {
      // Counts places, not links: one address written on three pages adds 3.
      summary.excluded += link.places.size();
      continue;
    }
    std::string problem;
    if (!SplitWebAddress(link.url, addresses[i], problem)) {
      // Reported at once, because there is nothing to ask and the link never gets a request.
      AddFindings(links, link,
                  {Outcome::kBroken,
                   "bad-address",
                   "no browser can open it: " + problem,
                   {}},
                  findings);
      continue;
    }
    const WebAddress& address = addresses[i];
    if (!settings.include_private && IsPrivateHostName(address.host)) {
      summary.private_hosts += link.places.size();
      continue;
    }
    // requests.size() is the index a new entry is about to get. For two links to one page with
    // "#a" and "#b", the first adds request 0 and the second finds it, which leaves one request
    // with both fragments.
    const auto [found, added] =
        request_of.try_emplace(address.request, requests.size());
    if (added) requests.push_back({address, {}, {}, false, {}, {}});
    // Taken after the push_back, which may move the whole vector.
    Request& request = requests[found->second];
    request.links.push_back(i);
    link_request[i] = found->second;
    if (address.has_fragment && NeedsAnchor(address.fragment) &&
        std::find(request.fragments.begin(), request.fragments.end(),
                  address.fragment) == request.fragments.end()) {
      request.fragments.push_back(address.fragment);
    }
  }

  // What the cache knows is not asked again.
  std::vector<ProbeRequest> asked;
  // Runs parallel to asked: the prober's index a belongs to requests[asked_request[a]].
  std::vector<std::size_t> asked_request;
  ExternalProgress progress;
  progress.total = requests.size();
  for (std::size_t r = 0; r < requests.size(); ++r) {
    Request& request = requests[r];
    const Verdict* known = cache.Find(request.address.request);
    // It is all or nothing: the page and each fragment must be in the cache. One unknown fragment
    // means that the page has to be read again.
    bool all_known = known != nullptr;
    for (const std::string& fragment : request.fragments) {
      if (!all_known) break;
      if (const Verdict* anchor = cache.Find(FragmentKey(request, fragment))) {
        request.anchors[fragment] = *anchor;
      } else {
        all_known = false;
      }
    }
    if (all_known) {
      request.from_cache = true;
      request.verdict = *known;
      ++progress.answered;
      if (IsFinding(request.verdict)) ++progress.findings;
      continue;
    }
    // Drops what the cache gave for some of the fragments, so that old verdicts don't mix with
    // those of the new answer.
    request.anchors.clear();
    asked.push_back({request.address.request, request.address.host,
                     !request.fragments.empty()});
    asked_request.push_back(r);
  }
  summary.cached = progress.answered;
  summary.asked = asked.size();

  ProberSettings prober;
  prober.limits = {settings.per_host,
                   std::chrono::milliseconds(settings.interval_ms),
                   settings.connections};
  prober.retry = {settings.retries,
                  std::chrono::seconds(settings.retry_after_max),
                  options.backoff, settings.timeout};
  prober.total_timeout = std::chrono::seconds(settings.total_timeout);
  prober.include_private = settings.include_private;
  prober.user_agent = options.user_agent;
  prober.max_page_bytes = options.max_page_bytes;
  // Kept apart because the progress callback sets the total anew each time: with 3 from the cache
  // and 2 probed so far it shows 5.
  const std::size_t cached = progress.answered;
  ProbeEvents events;
  // index counts within asked, not requests. The callback writes into requests, so that vector
  // must not grow from here on.
  events.answered = [&](std::size_t index, const ProbeResult& result,
                        const AnsweredPage* page) {
    Request& request = requests[asked_request[index]];
    request.verdict = result.verdict;
    if (page != nullptr)
      LookUpFragments(request, *page, options.max_page_bytes);
    // A request counts once, even if the page and several of its fragments have problems.
    if (IsFinding(request.verdict) ||
        std::any_of(request.anchors.begin(), request.anchors.end(),
                    [](const auto& a) { return IsFinding(a.second); })) {
      ++progress.findings;
    }
  };
  events.progress = [&](const ProbeProgress& probed) {
    progress.answered = cached + probed.answered;
    progress.hosts_waiting = probed.hosts_waiting;
    if (options.progress) options.progress(progress);
  };
  const std::vector<ProbeResult> results =
      asked.empty() ? std::vector<ProbeResult>()
                    : ProbeAll(asked, prober, stop, events);
  summary.stopped = stop.load();

  for (std::size_t a = 0; a < results.size(); ++a) {
    Request& request = requests[asked_request[a]];
    // A request without an answer, as after a stop, is not stored, so a later run asks it again.
    if (!results[a].answered) continue;
    cache.Put(request.address.request, request.verdict);
    for (const auto& [fragment, verdict] : request.anchors) {
      cache.Put(FragmentKey(request, fragment), verdict);
    }
  }
  // Starts as true for the requests the cache settled; only those given to the prober are set from
  // their results.
  std::vector<bool> answered(requests.size(), true);
  for (std::size_t a = 0; a < results.size(); ++a) {
    answered[asked_request[a]] = results[a].answered;
  }
  for (std::size_t i = 0; i < links.links().size(); ++i) {
    const std::size_t r = link_request[i];
    // Reports nothing for a link whose address gave no answer. Its default verdict says nothing
    // about the page.
    if (r == SIZE_MAX || !answered[r]) continue;
    AddFindings(links, links.links()[i], *VerdictFor(requests[r], addresses[i]),
                findings);
  }
  try {
    cache.Save(fs);
  } catch (const site::Error& error) {
    // A cache that cannot be written costs only the time saved by it: the findings stand, and the
    // problem is passed on in the summary.
    summary.cache_problem = site::ErrorLine(error);
  }
  return summary;
}

}  // namespace external
