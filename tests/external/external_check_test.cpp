/*
 * Runs the external link check against web hosts that the tests start themselves, then tests the
 * host schedule, the URL patterns and the private host names alone. A check test registers its
 * routes, starts the host, adds links to the fixture and compares the findings and the host's
 * request counts. Links, options and the cache folder live as long as the fixture, so a second
 * check in one test sees the earlier links and the answers kept on disk. The schedule test passes
 * its own times and never sleeps, while several check tests depend on real delays whose margins
 * matter.
 */
#include "external/external_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "check/external_links.h"
#include "check/link_target.h"
#include "external/host_schedule.h"
#include "external/web_address.h"
#include "site/posix_file_system.h"
#include "tests/external/web_host.h"
#include "tests/support/temp_dir.h"

namespace external {
namespace {

using namespace std::chrono_literals;

// The type defaults to HTML, so a route whose body must not count as a page with anchors has to
// name another, as /file.pdf does.
void Say(httplib::Response& response, int status, const std::string& body = "",
         const char* type = "text/html") {
  response.status = status;
  response.set_content(body, type);
}

// The target goes out exactly as given, which lets the routes send a full URL, a bare path such as
// /chain2, or another scheme.
void Redirect(httplib::Response& response, int status, const std::string& to) {
  response.status = status;
  response.set_header("Location", to);
}

// The links' findings by the URL as written, one per URL: "kind status".
std::map<std::string, std::string> Outcomes(
    const std::vector<check::Finding>& findings) {
  std::map<std::string, std::string> outcomes;
  for (const check::Finding& finding : findings) {
    // A later finding for the same URL replaces the earlier one, so this map cannot show how many
    // places were told; tests that count places look at the vector. A link without a finding has
    // no key.
    outcomes[finding.target] = finding.kind + " " + finding.status;
  }
  return outcomes;
}

// GoogleTest builds a new fixture for each test, so every test starts with no links and its own
// cache folder.
class ExternalCheckTest : public ::testing::Test {
 protected:
  ExternalCheckTest() {
    links_.settings.include_private = true;  // the hosts are on loopback
    links_.settings.timeout = 2;  // seconds: room for a loaded machine
    links_.settings.retries = 1;
    // No pause between requests keeps the long table quick; the test of the host limits sets its
    // own interval.
    links_.settings.interval_ms = 0;
    options_.user_agent = "tarnwell-test";
    options_.backoff = 10ms;
    // 64 << 10 is 65536 bytes, which 16 of the 4096-byte pieces sent by /endless fill.
    options_.max_page_bytes = 64 << 10;
    // The time is a fixed number of seconds, so a test can age the cache by adding to it instead
    // of waiting.
    options_.now = 1'800'000'000;
    // The constructor body runs after all members are built, so cache_ can be used here although
    // it is declared last. The damaged-cache test writes to this same path.
    options_.cache_path = cache_.path() + "cache/external-links";
  }

  // The URL is passed both parsed and as written. Findings are looked up by the written form,
  // fragment included, so two links to one page stay apart in the results.
  void Link(const std::string& url, const std::string& page = "a.html",
            unsigned line = 1) {
    links_.Add(page, line, check::WebAddress(url), url);
  }

  // The stop flag stays false here, so a test that stops a check midway must call
  // CheckExternalLinks itself. Links and options carry over from one call to the next; the
  // findings are the caller's, who clears them or passes a new vector.
  ExternalSummary Check(std::vector<check::Finding>& findings) {
    site::PosixFileSystem fs;
    const std::atomic<bool> stop{false};
    return CheckExternalLinks(links_, fs, options_, stop, findings);
  }

  check::ExternalLinks links_;
  ExternalCheckOptions options_;
  site::TempDir cache_;
};

TEST_F(ExternalCheckTest, EachAnswerIsItsOutcome) {
  WebHost host;
  // Atomic because the handlers run on the host's threads, not on the test's.
  std::atomic<int> rationed_once{0};
  host.Route("/ok", [](auto&, auto& r) { Say(r, 200, "fine"); });
  host.Route("/missing", [](auto&, auto& r) { Say(r, 404); });
  host.Route("/gone", [](auto&, auto& r) { Say(r, 410); });
  host.Route("/bad", [](auto&, auto& r) { Say(r, 400); });
  host.Route("/forbidden", [](auto&, auto& r) { Say(r, 403); });
  host.Route("/login", [](auto&, auto& r) { Say(r, 401); });
  host.Route("/failing", [](auto&, auto& r) { Say(r, 500); });
  // HEAD gets 405 and GET gets 200, and the table expects no finding: a refusal of HEAD alone must
  // not condemn a link.
  host.Route("/head-refused", [](const httplib::Request& q, auto& r) {
    Say(r, q.method == "HEAD" ? 405 : 200, "fine");
  });
  host.Route("/head-missing-get-fine", [](const httplib::Request& q, auto& r) {
    Say(r, q.method == "HEAD" ? 404 : 200, "fine");
  });
  host.Route("/moved",
             [&](auto&, auto& r) { Redirect(r, 301, host.Url("/ok")); });
  // Two permanent redirects, 308 and then 301, lead to /ok. The expected status is that of the
  // first hop, while the message must name the last address.
  host.Route("/chain", [&](auto&, auto& r) { Redirect(r, 308, "/chain2"); });
  host.Route("/chain2", [&](auto&, auto& r) { Redirect(r, 301, "/ok"); });
  host.Route("/found", [&](auto&, auto& r) { Redirect(r, 302, "/ok"); });
  host.Route("/to-missing",
             [&](auto&, auto& r) { Redirect(r, 302, "/missing"); });
  host.Route("/loop", [&](auto&, auto& r) { Redirect(r, 302, "/loop2"); });
  host.Route("/loop2", [&](auto&, auto& r) { Redirect(r, 302, "/loop"); });
  // The target is not a web address, so the outcome keeps the 302 as its status and is unverified,
  // not broken.
  host.Route("/to-ftp",
             [&](auto&, auto& r) { Redirect(r, 302, "ftp://example.org/a"); });
  host.Route("/rationed-once", [&](auto&, auto& r) {
    // The increment returns the old value: the first request sees 0 and is told to wait a second,
    // the next sees 1 and gets the page.
    if (rationed_once++ == 0) {
      r.set_header("Retry-After", "1");
      Say(r, 429);
    } else {
      Say(r, 200, "fine");
    }
  });
  host.Route("/rationed-for-hours", [](auto&, auto& r) {
    // 7200 seconds are the 2 h expected in the message. Such a wait is too long to sit out, so one
    // request is expected although a retry is allowed.
    r.set_header("Retry-After", "7200");
    Say(r, 429);
  });
  host.Route("/slow", [](auto&, auto& r) {
    // Must stay longer than the fixture's timeout of 2 seconds, or the row would get its late 200
    // instead of a timeout.
    std::this_thread::sleep_for(3s);
    Say(r, 200, "late");
  });
  host.Route("/page", [](auto&, auto& r) {
    // Offers three kinds of anchor: an id, a named link, and an id with the user-content- prefix
    // that #intro must find without it. #top needs no element at all.
    Say(r, 200,
        "<p id=\"here\">x</p><a name=\"named\"></a>"
        "<h2 id=\"user-content-intro\">Intro</h2>");
  });
  host.Route("/file.pdf",
             [](auto&, auto& r) { Say(r, 200, "%PDF", "application/pdf"); });
  host.Route("/endless", [](auto&, httplib::Response& r) {
    r.set_chunked_content_provider(
        "text/html", [](std::size_t, httplib::DataSink& sink) {
          const std::string filler(4096, 'x');
          // The provider never signals an end, so the body stops only when the reader hangs up and
          // the write fails. Without a fragment the link is fine; with one, the part not read
          // might hold the anchor, hence unverified.
          return sink.write(filler.data(), filler.size());
        });
  });
  host.Start();
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";

  struct Row {
    std::string url;
    std::string outcome;  // "kind status"; "" for no finding
  };
  // Statuses such as 400, 404 and 410 count as broken (external), while 401, 403, 429, 500 and a
  // timeout leave the link unverified. The .invalid domain is reserved and never resolves, so that
  // row needs no outside host.
  const std::vector<Row> rows = {
      {host.Url("/ok"), ""},
      {host.Url("/missing"), "external 404"},
      {host.Url("/gone"), "external 410"},
      {host.Url("/bad"), "external 400"},
      {host.Url("/forbidden"), "unverified 403"},
      {host.Url("/login"), "unverified 401"},
      {host.Url("/failing"), "unverified 500"},
      {host.Url("/head-refused"), ""},
      {host.Url("/head-missing-get-fine"), ""},
      {host.Url("/moved"), "external 301"},
      {host.Url("/chain"), "external 308"},
      {host.Url("/found"), ""},
      {host.Url("/to-missing"), "external 404"},
      {host.Url("/loop"), "external redirect-loop"},
      {host.Url("/to-ftp"), "unverified 302"},
      {host.Url("/rationed-once"), ""},
      {host.Url("/rationed-for-hours"), "unverified 429"},
      {host.Url("/slow"), "unverified timeout"},
      {host.Url("/page#here"), ""},
      {host.Url("/page#named"), ""},
      {host.Url("/page#intro"), ""},
      {host.Url("/page#top"), ""},
      {host.Url("/page#nowhere"), "external anchor"},
      {host.Url("/file.pdf#page=2"), ""},
      {host.Url("/endless"), ""},
      {host.Url("/endless#far"), "unverified page-too-long"},
      {"http://nothing.invalid/", "external host-not-found"},
      {refused, "external refused"},
  };
  for (const Row& row : rows) Link(row.url);
  std::vector<check::Finding> findings;
  const ExternalSummary summary = Check(findings);
  EXPECT_FALSE(summary.stopped);
  const std::map<std::string, std::string> outcomes = Outcomes(findings);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const auto found = outcomes.find(row.url);
    // A URL missing from the map compares as empty text, which is how a row without a finding
    // passes.
    EXPECT_EQ(found == outcomes.end() ? "" : found->second, row.outcome);
  }
  // One request to the page, whatever fragments the links look for.
  EXPECT_EQ(host.Requests("/page"), 1);
  // Retried once (retries = 1), after the host's pause.
  EXPECT_EQ(host.Requests("/rationed-once"), 2);
  EXPECT_EQ(host.Requests("/rationed-for-hours"), 1);
  // The moved link names where to link instead; the message says when a
  // host asks to be asked later.
  for (const check::Finding& finding : findings) {
    // These message checks run only if the finding exists; the table above already fails the test
    // when it does not.
    if (finding.target == host.Url("/chain")) {
      EXPECT_NE(finding.message.find("to \"" + host.Url("/ok") + "\""),
                std::string::npos)
          << finding.message;
    }
    if (finding.target == host.Url("/rationed-for-hours")) {
      EXPECT_NE(finding.message.find("ask again in 2 h"), std::string::npos)
          << finding.message;
    }
  }
}

TEST_F(ExternalCheckTest, CertificateThatFailsVerificationIsBroken) {
  site::TempDir keys;
  // Makes a self-signed certificate, which no known authority vouches for, so verification fails.
  // The openssl command must be installed, or the test ends here.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                         "-subj /CN=127.0.0.1 -keyout " +
                         keys.path() + "key.pem -out " + keys.path() +
                         "cert.pem 2>/dev/null")
                            .c_str()),
            0);
  WebHost host(keys.path() + "cert.pem", keys.path() + "key.pem");
  host.Route("/", [](auto&, auto& r) { Say(r, 200, "fine"); });
  host.Start();
  Link(host.Url("/"));
  std::vector<check::Finding> findings;
  Check(findings);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, "external");
  EXPECT_EQ(findings[0].status, "tls");
  EXPECT_NE(findings[0].message.find("certificate"), std::string::npos);
}

TEST_F(ExternalCheckTest, EveryPlaceOfALinkIsToldAndItIsAskedOnce) {
  WebHost host;
  host.Route("/missing", [](auto&, auto& r) { Say(r, 404); });
  host.Start();
  Link(host.Url("/missing"), "input/News/a.html", 3);
  Link(host.Url("/missing"), "input/News/b.html", 7);
  Link(host.Url("/missing"), "templates/footer.html", 2);
  std::vector<check::Finding> findings;
  Check(findings);
  ASSERT_EQ(findings.size(), 3u);
  // The expected order is that of the Link calls, which here is also the order of the paths.
  EXPECT_EQ(findings[2].path, "templates/footer.html");
  EXPECT_EQ(findings[2].line, 2u);
  EXPECT_EQ(findings[0].message, findings[2].message);  // one group
  EXPECT_EQ(host.Requests("/missing"), 2);  // HEAD, confirmed by GET
}

TEST_F(ExternalCheckTest, PrivateHostsAndExcludedLinksAreNotAsked) {
  WebHost host;
  host.Route("/missing", [](auto&, auto& r) { Say(r, 404); });
  host.Route("/private/a", [](auto&, auto& r) { Say(r, 404); });
  host.Start();
  links_.settings.include_private = false;
  Link(host.Url("/missing"));
  // The same server under another name: it makes a second private link now, and a second /missing
  // finding once private hosts are included.
  Link("http://localhost:" + std::to_string(host.port()) + "/missing");
  links_.settings.exclude = {"http://example.invalid/*"};
  Link("http://example.invalid/anything");
  std::vector<check::Finding> findings;
  ExternalSummary summary = Check(findings);
  EXPECT_TRUE(findings.empty());
  EXPECT_EQ(summary.private_hosts, 2u);
  EXPECT_EQ(summary.excluded, 1u);
  EXPECT_EQ(host.TotalRequests(), 0);

  // With include_private, the exclusion still holds.
  links_.settings.include_private = true;
  // The three earlier links are still in the list. Excluded therefore becomes 2: example.invalid
  // and /private/a.
  links_.settings.exclude.push_back("*/private/*");
  Link(host.Url("/private/a"));
  findings.clear();
  summary = Check(findings);
  EXPECT_EQ(summary.excluded, 2u);
  EXPECT_EQ(host.Requests("/private/a"), 0);
  EXPECT_EQ(findings.size(), 2u);  // /missing, by two names
}

TEST_F(ExternalCheckTest, OneHostIsAskedNoFasterThanItsLimitsAllow) {
  WebHost host;
  host.Route("/slow/.*", [](auto&, auto& r) {
    std::this_thread::sleep_for(100ms);
    Say(r, 200);
  });
  host.Start();
  links_.settings.per_host = 2;
  links_.settings.interval_ms = 50;
  for (int i = 0; i < 12; ++i) Link(host.Url("/slow/" + std::to_string(i)));
  std::vector<check::Finding> findings;
  Check(findings);
  EXPECT_TRUE(findings.empty());
  EXPECT_EQ(host.TotalRequests(), 12);
  // Equality, not a ceiling: the check must also use both places it is allowed.
  EXPECT_EQ(host.MostAtOnce(), 2);
  // A third request waits for one of two to end and the interval to pass.
  std::vector<std::chrono::steady_clock::time_point> starts = host.Starts();
  // Requests may be recorded out of order by the host's threads, so they are sorted before gaps
  // are taken.
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 2; i < starts.size(); ++i) {
    // With two places, request i is compared with i - 2. A handler of 100 ms plus the 50 ms
    // interval gives a gap near 150 ms, so the bound leaves room for jitter.
    EXPECT_GE(starts[i] - starts[i - 2], 50ms) << "request " << i;
  }
}

TEST_F(ExternalCheckTest, AnswersAreKeptForTheCacheAge) {
  WebHost host;
  host.Route("/ok", [](auto&, auto& r) { Say(r, 200, "<p id=x>"); });
  host.Route("/missing", [](auto&, auto& r) { Say(r, 404); });
  host.Route("/forbidden", [](auto&, auto& r) { Say(r, 403); });
  host.Start();
  Link(host.Url("/ok"));
  Link(host.Url("/ok#x"));
  Link(host.Url("/missing"));
  Link(host.Url("/forbidden"));
  std::vector<check::Finding> first;
  // Four links but three addresses, since /ok and /ok#x differ only in the fragment.
  EXPECT_EQ(Check(first).asked, 3u);
  const int asked = host.TotalRequests();

  // Within the age only what the host would not say is asked again.
  options_.now += 3600;
  std::vector<check::Finding> second;
  const ExternalSummary again = Check(second);
  // The two kept answers are /ok and the 404 of /missing: a definite failure is cached like a
  // success, a 403 is not.
  EXPECT_EQ(again.cached, 2u);
  EXPECT_EQ(host.TotalRequests(), asked + 2);  // /forbidden: HEAD and GET
  EXPECT_EQ(Outcomes(second), Outcomes(first));

  // Past it, every link is asked again.
  options_.now += 24 * 3600;
  // Now 25 hours after the first check, counting the hour added before.
  std::vector<check::Finding> third;
  EXPECT_EQ(Check(third).asked, 3u);

  // A damaged cache is ignored, and written whole again.
  cache_.Write("cache/external-links", "tarnwell link results 1\n12\tfi");
  std::vector<check::Finding> fourth;
  EXPECT_EQ(Check(fourth).asked, 3u);
  std::vector<check::Finding> fifth;
  // The clock has not moved since the fourth check, so two cached answers prove that it rewrote
  // the file.
  EXPECT_EQ(Check(fifth).cached, 2u);
  EXPECT_EQ(Outcomes(fifth), Outcomes(first));
}

TEST_F(ExternalCheckTest, StoppingEndsTheCheckWithWhatWasAnswered) {
  WebHost host;
  host.Route("/missing", [](auto&, auto& r) { Say(r, 404); });
  host.Route("/hanging", [](auto&, auto& r) {
    std::this_thread::sleep_for(2s);
    Say(r, 200);
  });
  host.Start();
  // Far above the 2 seconds of /hanging, so that only the stop flag can end the check early.
  links_.settings.timeout = 30;
  Link(host.Url("/missing"));
  Link(host.Url("/hanging"));
  std::atomic<bool> stop{false};
  options_.progress = [&](const ExternalProgress& progress) {
    // /missing answers at once and /hanging after 2 seconds, so the first answer counted is the
    // 404.
    if (progress.answered == 1) stop = true;
  };
  site::PosixFileSystem fs;
  std::vector<check::Finding> findings;
  const auto started = std::chrono::steady_clock::now();
  const ExternalSummary summary =
      CheckExternalLinks(links_, fs, options_, stop, findings);
  EXPECT_TRUE(summary.stopped);
  // Below the 2 seconds of the handler: the check must return without waiting for the request
  // under way. That link then gets no finding, unlike one cut off by the total time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(Outcomes(findings), (std::map<std::string, std::string>{
                                    {host.Url("/missing"), "external 404"}}));
}

TEST_F(ExternalCheckTest, WhatTheTotalTimeLeavesIsUnverified) {
  WebHost host;
  host.Route("/hanging", [](auto&, auto& r) {
    std::this_thread::sleep_for(2s);
    Say(r, 200);
  });
  host.Start();
  links_.settings.timeout = 30;
  // One second ends the check before the 2 seconds of the handler and the 30 of the request
  // timeout. Running out of time is not reported as stopped.
  links_.settings.total_timeout = 1;
  Link(host.Url("/hanging"));
  std::vector<check::Finding> findings;
  EXPECT_FALSE(Check(findings).stopped);
  EXPECT_EQ(Outcomes(findings),
            (std::map<std::string, std::string>{
                {host.Url("/hanging"), "unverified total-timeout"}}));
}

TEST(HostScheduleTest, KeepsEachHostsLimitsAndTheTotalOne) {
  using Clock = HostSchedule::Clock;
  HostSchedule schedule({/*per_host=*/2, /*interval=*/100ms,
                         /*connections=*/3});
  // Job numbers are only labels that Take hands back; 10 and 20 make the other hosts' jobs easy to
  // tell from these.
  for (std::size_t job = 0; job < 4; ++job) schedule.Add("a.example", job);
  schedule.Add("b.example", 10);
  schedule.Add("c.example", 20);
  constexpr std::size_t kA = 0, kB = 1;  // host ids, in the order added
  const Clock::time_point now = Clock::now();
  // Gives the job started at that time, or -1 when none may start. A started job holds its place
  // until Finished is called for its host.
  const auto take = [&](Clock::time_point at) -> long {
    const auto start = schedule.Take(at);
    return start ? static_cast<long>(start->job) : -1;
  };
  // Hosts take turns, up to the limit on connections; then nothing is
  // due, however long one waits.
  EXPECT_EQ(take(now), 0);
  EXPECT_EQ(take(now), 10);
  EXPECT_EQ(take(now), 20);
  EXPECT_EQ(take(now), -1);
  EXPECT_FALSE(schedule.NextStart().has_value());
  // b.example's request ends: a.example's second place goes, no third.
  schedule.Finished(kB, now);
  EXPECT_EQ(take(now), 1);
  EXPECT_EQ(take(now), -1);
  // One of a.example's ends: its place frees after the interval.
  schedule.Finished(kA, now);
  EXPECT_EQ(take(now + 50ms), -1);
  // The ending at now plus the interval of 100 ms gives the next start; c.example still holds a
  // connection but has nothing waiting.
  EXPECT_EQ(schedule.NextStart(), now + 100ms);
  EXPECT_EQ(take(now + 100ms), 2);
  // The host asks for a pause: none of its places starts before it ends.
  schedule.Finished(kA, now + 100ms);
  // The interval alone would free the place at now + 200 ms, so the refusal at 500 ms shows that
  // the hold outlasts it.
  schedule.Hold(kA, now + 1s);
  EXPECT_EQ(take(now + 500ms), -1);
  EXPECT_EQ(schedule.NextStart(), now + 1s);
  EXPECT_EQ(take(now + 1s), 3);
  // Job 3 was the last one waiting; requests still running do not count.
  EXPECT_EQ(schedule.HostsWaiting(), 0u);

  // A retry that is due while every connection is taken waits for one to
  // end: there is no time to wake up at (which would spin).
  HostSchedule one({2, 100ms, /*connections=*/1});
  one.Add("a.example", 0);
  ASSERT_TRUE(one.Take(now).has_value());
  // b.example has both its own places free, so only the single connection holds this job back.
  one.Add("b.example", 1, now);
  EXPECT_FALSE(one.NextStart().has_value());
}

TEST(UrlPatternTest, StarStandsForAnyText) {
  struct Case {
    const char* url;
    const char* pattern;
    bool matches;
  };
  // The pattern must cover the whole URL, not just its start, and a star may stand for nothing. In
  // the row with *b*b* the URL has one b, which must not serve for both.
  const Case cases[] = {
      {"https://example.org/a", "https://example.org/a", true},
      {"https://example.org/a", "https://example.org/", false},
      {"https://example.org/a/b?q=1", "https://example.org/*", true},
      {"https://example.org/", "https://example.org/*", true},
      {"http://x.org/private/a", "*/private/*", true},
      {"http://x.org/public/a", "*/private/*", false},
      {"https://a.b.c/d", "*.c/*", true},
      {"https://abc/", "*b*b*", false},
      {"https://example.org/?x", "https://example.org/?x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesUrlPattern(c.url, c.pattern), c.matches)
        << c.url << " ~ " << c.pattern;
  }
}

TEST(PrivateHostTest, LoopbackAndPrivateNetworksAreKnownByName) {
  // Names and literal addresses are both covered, including an IPv4 loopback address written
  // inside an IPv6 one.
  for (const char* host :
       {"localhost", "app.localhost", "127.0.0.1", "10.1.2.3", "192.168.0.1",
        "172.16.0.1", "169.254.1.1", "[::1]", "[fd00::1]", "[fe80::1]",
        "[::ffff:127.0.0.1]", "0.0.0.0"}) {
    EXPECT_TRUE(IsPrivateHostName(host)) << host;
  }
  for (const char* host : {"example.org", "172.32.0.1", "8.8.8.8",
                           "[2001:db8::1]", "localhost.example.org"}) {
    EXPECT_FALSE(IsPrivateHostName(host)) << host;
  }
}

}  // namespace
}  // namespace external
