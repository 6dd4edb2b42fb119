/*
 * Resolves links as text with ResolveLink, without any file system, and checks each part of the
 * LinkTarget that comes back. A link is resolved against the folder of the page that holds it,
 * given with a "/" at its end or empty for the top. The first test uses the default root, the
 * second gives one.
 */
#include "check/link_target.h"

#include <gtest/gtest.h>

namespace check {
namespace {

// Two cases traced: "../../a.html" in sub/ leaves sub/ with the first "..", and the second has
// nothing left to leave, so the path stays a.html and above_root is set. "pics/.." ends at the top
// itself, which is an empty path with folder set.
TEST(LinkTargetTest, ResolvesAsABrowserDoes) {
  struct Case {
    const char* url;
    const char* base;
    // The values after the kind are path, folder, above_root, has_fragment, fragment and
    // encoded_slash. Those left out keep their defaults, so a short case also checks that no other
    // flag is set.
    LinkTarget expected;
  } cases[] = {
      {"", "", {LinkKind::kSelf}},
      {"  ?page=2 ", "", {LinkKind::kSelf}},
      {"https://example.org/a.html", "", {LinkKind::kExternal}},
      {"MAILTO:me@example.org", "", {LinkKind::kExternal}},
      {"//example.org/a.html", "", {LinkKind::kExternal}},
      {"\\\\example.org\\a.html", "", {LinkKind::kExternal}},
      {"#part", "", {LinkKind::kFragment, "", false, false, true, "part"}},
      {"#", "", {LinkKind::kFragment, "", false, false, true, ""}},
      {"b.html", "", {LinkKind::kPath, "b.html"}},
      {" b.html\n", "", {LinkKind::kPath, "b.html"}},
      {"b\t.html", "", {LinkKind::kPath, "b.html"}},
      {"b.html?x=1#a%20b",
       "",
       {LinkKind::kPath, "b.html", false, false, true, "a b"}},
      {"img/a%20b.png", "sub/", {LinkKind::kPath, "sub/img/a b.png"}},
      {"img\\a.png", "", {LinkKind::kPath, "img/a.png"}},
      {"/img/a.png", "sub/deep/", {LinkKind::kPath, "img/a.png"}},
      {"../a.html", "sub/", {LinkKind::kPath, "a.html"}},
      {"%2e%2e/a.html", "sub/", {LinkKind::kPath, "a.html"}},
      {"./x/./y//z.html", "", {LinkKind::kPath, "x/y/z.html"}},
      {"../../a.html", "sub/", {LinkKind::kPath, "a.html", false, true}},
      {"/", "sub/", {LinkKind::kPath, "", true}},
      {"pics/", "", {LinkKind::kPath, "pics", true}},
      {"pics/..", "", {LinkKind::kPath, "", true}},
      {"100%.html", "", {LinkKind::kPath, "100%.html"}},
      // "%2F" is a "/" inside a segment, never a separator.
      {"a%2f..%2f..%2fx.html",
       "",
       {LinkKind::kPath, "a%2F..%2F..%2Fx.html", false, false, false, "",
        true}},
      {"%2e%2e%2Fa.html",
       "sub/",
       {LinkKind::kPath, "sub/..%2Fa.html", false, false, false, "", true}},
      {"pics%2F/",
       "",
       {LinkKind::kPath, "pics%2F", true, false, false, "", true}},
      // A drive letter reads as a scheme, as browsers read it.
      {"c:/site/a.html", "", {LinkKind::kExternal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const LinkTarget target = ResolveLink(c.url, c.base);
    EXPECT_EQ(target.kind, c.expected.kind);
    EXPECT_EQ(target.path, c.expected.path);
    EXPECT_EQ(target.folder, c.expected.folder);
    EXPECT_EQ(target.above_root, c.expected.above_root);
    // "#" and no "#" at all both give an empty fragment, and only this flag tells them apart.
    EXPECT_EQ(target.has_fragment, c.expected.has_fragment);
    EXPECT_EQ(target.fragment, c.expected.fragment);
    // The flag is needed because the path alone is not enough: "%2F" stays in it as text, while
    // other escapes such as "%20" are decoded.
    EXPECT_EQ(target.encoded_slash, c.expected.encoded_slash);
  }
}

// A link that starts with "/" drops the page's folder and starts at the root, here input/. A
// relative link still starts at the page's folder: "../Notes/c.html" leaves News/ and stays below
// input/.
TEST(LinkTargetTest, SiteAbsolutePathsStartAtTheGivenRoot) {
  EXPECT_EQ(ResolveLink("/News/b.html", "input/News/", "input/").path,
            "input/News/b.html");
  EXPECT_EQ(ResolveLink("../Notes/c.html", "input/News/", "input/").path,
            "input/Notes/c.html");
}

}  // namespace
}  // namespace check
