#include "preview/live_reload.h"

#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace preview
