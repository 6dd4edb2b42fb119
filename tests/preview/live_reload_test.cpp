#include "preview/live_reload.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace preview {
namespace {

TEST(WithReloadScriptTest, PutsTheScriptBeforeTheLastBodyEndOrAtTheEnd) {
  const std::string script(ReloadScript());
  struct Case {
    const char* name;
    std::string html;
    std::string served;
  } cases[] = {
      {"before </body>", "<p>a</p></body></html>\r\n",
       "<p>a</p>" + script + "</body></html>\r\n"},
      {"any letter case", "<p>a</p></BODY>", "<p>a</p>" + script + "</BODY>"},
      {"the last of two", "</body>x</body>y", "</body>x" + script + "</body>y"},
      {"no body end", "<p>a", "<p>a" + script},
      {"empty", "", script},
      {"a part of the end tag only", "</bod", "</bod" + script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.served, WithReloadScript(c.html));
  }
}

TEST(ReloadScriptTest, ListensOnTheEventStreamForBothEvents) {
  const std::string script(ReloadScript());
  EXPECT_TRUE(script.starts_with("<script>"));
  EXPECT_NE(std::string::npos,
            script.find("new EventSource(\"" + std::string(kEventsPath)));
  EXPECT_NE(std::string::npos, script.find("\"reload\""));
  EXPECT_NE(std::string::npos, script.find("\"build-error\""));
}

// The script in a stand-in browser run by node: when the browser gives up on
// the stream (a refusal, a server that stopped), the script opens a new one,
// waiting twice as long each time up to half a minute, and from one second
// again once a stream has opened.
TEST(ReloadScriptTest, OpensANewStreamWaitingLongerEachTimeTheBrowserGivesUp) {
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "node is not installed";
  }
  std::string script(ReloadScript());
  script = script.substr(std::string("<script>").size());
  script.resize(script.rfind("</script>"));
  site::TempDir dir;
  dir.Write("script.js", script);
  const std::string command = std::string("node ") + TARNWELL_RELOAD_HARNESS +
                              " " + dir.path() + "script.js 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  EXPECT_EQ(0, ::pclose(pipe)) << said;
  EXPECT_EQ(
      "streams 9 to /__tarnwell/events, waits 1000 2000 4000 8000 16000 30000 "
      "30000 1000, timers left 0\nreloaded\n",
      said);
}

}  // namespace
}  // namespace preview
