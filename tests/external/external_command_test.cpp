// tarnwell-build --check --external as a user runs it, on a site made by
// --init whose page links to hosts on loopback.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/external/web_host.h"
#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace external {
namespace {

using namespace std::chrono_literals;
using site::BuildProgram;
using site::ProgramResult;

// The constructor sets up a running host and a fresh site for each test. A test then calls Links
// to write page and settings, and runs the program through Check, or starts it itself to signal it
// midway.
class ExternalCommandTest : public ::testing::Test {
 protected:
  ExternalCommandTest() {
    host_.Route("/missing",
                [](auto&, httplib::Response& r) { r.status = 404; });
    host_.Route("/forbidden",
                [](auto&, httplib::Response& r) { r.status = 403; });
    // Three seconds outlast the interrupt test's wait of about 2.1 seconds at most, so this link
    // is still unanswered when the signal comes.
    host_.Route("/hanging", [](auto&, httplib::Response& r) {
      std::this_thread::sleep_for(3s);
      r.status = 200;
    });
    host_.Start();
    const ProgramResult init =
        site::RunBuildProgram(folder_.path(), {"--init", "site", "-q"});
    EXPECT_EQ(init.status, 0) << init.err;
  }

  // The sample page links to `paths` of the host; tarnwell.toml's [check]
  // holds `settings`.
  void Links(const std::vector<std::string>& paths,
             const std::string& settings) {
    std::string page = folder_.Read("site/input/Notes/welcome.html");
    std::string links;
    for (const std::string& path : paths) {
      links += "<p><a href=\"" + host_.Url(path) + "\">" + path + "</a></p>\n";
    }
    // The links go in before the last closing body tag; without one, rfind returns npos and insert
    // throws.
    page.insert(page.rfind("</body>"), links);
    folder_.Write("site/input/Notes/welcome.html", page);
    // This replaces the whole file; `settings` comes last so that its keys fall in the [check]
    // table.
    folder_.Write("site/tarnwell.toml",
                  "[check]\ninclude_private = true\n" + settings);
  }

  ProgramResult Check(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-C", folder_.path() + "site", "--check"};
    args.insert(args.end(), options.begin(), options.end());
    BuildProgram program(folder_.path(), args, Setup());
    return program.Finish();
  }

  BuildProgram::Setup Setup() const {
    BuildProgram::Setup setup;
    // A cache folder inside the test's own directory keeps earlier answers out of the run, and
    // no_proxy keeps requests to loopback from going through a proxy.
    setup.environment = {"XDG_CACHE_HOME=" + folder_.path() + "cache",
                         "no_proxy=*"};
    return setup;
  }

  WebHost host_;
  site::TempDir folder_;
};

TEST_F(ExternalCommandTest, TheSiteOrTheCommandLineTurnsItOn) {
  Links({"/missing", "/forbidden"}, "");
  struct Run {
    std::string settings;
    std::vector<std::string> options;
    int status;
    int asked;  // requests of /missing
  };
  // The command line wins over the site's setting: `--no-external` overrules `external = true`, so
  // nothing is asked.
  const Run runs[] = {
      {"", {}, 0, 0},
      {"", {"--external"}, 1, 2},  // HEAD, then GET
      {"external = true\n", {"--json"}, 1, 2},
      {"external = true\n", {"--no-external"}, 0, 0},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.settings + (run.options.empty() ? "" : run.options[0]));
    // The links stay in the page. The runs share one cache folder, so cache_age = 0 makes the
    // third run ask again instead of reusing the second's answers.
    folder_.Write(
        "site/tarnwell.toml",
        "[check]\ninclude_private = true\ncache_age = 0\n" + run.settings);
    const int before = host_.Requests("/missing");
    const ProgramResult result = Check(run.options);
    EXPECT_EQ(result.status, run.status) << result.err;
    EXPECT_EQ(host_.Requests("/missing") - before, run.asked);
    if (run.asked == 0) continue;
    EXPECT_NE(result.out.find(host_.Url("/missing")), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("links to other sites: 2 addresses"),
              std::string::npos)
        << result.err;
  }
  const ProgramResult json = Check({"--external", "--json"});
  EXPECT_NE(json.out.find("\"status\":\"404\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"kind\":\"unverified\""), std::string::npos);
}

TEST_F(ExternalCommandTest, AHostThatWouldNotSayFailsNoCheck) {
  // A 403 alone is reported but leaves the status at 0, unlike a 404.
  Links({"/forbidden"}, "external = true\n");
  const ProgramResult result = Check({});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("unverified: \"" + host_.Url("/forbidden")),
            std::string::npos)
      << result.out;
}

TEST_F(ExternalCommandTest, InterruptedItPrintsWhatItFound) {
  Links({"/missing", "/hanging"}, "external = true\n");
  BuildProgram program(folder_.path(),
                       {"-C", folder_.path() + "site", "--check"}, Setup());
  // Waits up to 200 times 10 ms, until /missing has had both its HEAD and GET.
  for (int i = 0; i < 200 && (host_.Requests("/hanging") == 0 ||
                              host_.Requests("/missing") < 2);
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  // The host counts a request before it answers, so the loop can end ahead of the 404; the pause
  // lets that answer arrive.
  std::this_thread::sleep_for(100ms);
  kill(program.pid(), SIGINT);
  const ProgramResult result = program.Finish();
  // 128 plus 2, the number of SIGINT.
  EXPECT_EQ(result.status, 130);
  EXPECT_NE(result.out.find("external: \"" + host_.Url("/missing")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("/hanging"), std::string::npos);
}

}  // namespace
}  // namespace external
