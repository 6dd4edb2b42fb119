/*
 * Checks which Host values the preview answers to. Each row of the one table builds a fresh
 * AllowedHosts from the addresses listened on and the extra names given, then asks Allows about a
 * single host value, with or without a port. The rows go from names and literal addresses through
 * the wildcard addresses to malformed text, which must be refused rather than read in part.
 */
#include "preview/allowed_hosts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace preview {
namespace {

TEST(AllowedHostsTest, AllowsTheLoopbackTheAddressesServedAndNamesGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> listened;
    std::vector<std::string> extra;
    std::string host;
    bool allowed;
  } cases[] = {
      {"loopback", {"127.0.0.1", "::1"}, {}, "127.0.0.1:8180", true},
      {"IPv6 loopback", {"127.0.0.1"}, {}, "[::1]:8180", true},
      {"localhost in capitals", {"127.0.0.1"}, {}, "LocalHost", true},
      {"another name", {"127.0.0.1"}, {}, "attacker.example:8180", false},
      {"a name ending like localhost",
       {"127.0.0.1"},
       {},
       "evil-localhost",
       false},
      {"the address listened on",
       {"192.168.1.5"},
       {},
       "192.168.1.5:8180",
       true},
      {"an IPv6 address listened on", {"fe80::1"}, {}, "[FE80::1]:8180", true},
      {"another address", {"192.168.1.5"}, {}, "192.168.1.6", false},
      {"a name listened on", {"mybox.lan"}, {}, "mybox.lan:8180", true},
      {"a name given", {"0.0.0.0"}, {"MyBox.lan"}, "mybox.lan", true},
      {"an IPv6 address given bare", {"::1"}, {"fd00::5"}, "[fd00::5]", true},
      {"any address when all are served",
       {"0.0.0.0"},
       {},
       "10.1.2.3:8180",
       true},
      {"any IPv6 address when all are served", {"::"}, {}, "[fd00::7]", true},
      {"still no name when all are served",
       {"0.0.0.0"},
       {},
       "attacker.example",
       false},
      {"a number that is no address", {"0.0.0.0"}, {}, "2130706433", false},
      {"empty", {"127.0.0.1"}, {}, "", false},
      {"a port only", {"127.0.0.1"}, {}, ":8180", false},
      {"a port that is no number", {"127.0.0.1"}, {}, "localhost:x", false},
      {"an empty port", {"127.0.0.1"}, {}, "localhost:", false},
      {"an unclosed bracket", {"127.0.0.1"}, {}, "[::1", false},
      {"text after the bracket", {"127.0.0.1"}, {}, "[::1]x", false},
      {"user information", {"127.0.0.1"}, {}, "a@localhost", false},
      {"an address and more after a NUL byte",
       {"0.0.0.0"},
       {},
       std::string("10.0.0.1\0.attacker.example", 26),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.allowed, AllowedHosts(c.listened, c.extra).Allows(c.host));
  }
}

}  // namespace
}  // namespace preview
