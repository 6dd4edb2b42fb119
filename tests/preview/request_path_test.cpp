/*
 * Pins down which file name below the served folder a request path gives, and which such names
 * count as hidden. Both tests walk a table, with SCOPED_TRACE naming the failing case. The two
 * checks are separate: "a..b/..c" passes the first as a valid name, yet the second expects it to
 * be hidden.
 */
#include "preview/request_path.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace preview {
namespace {

// An empty optional means the path is refused. Parent segments are refused rather than resolved:
// "/css/.." would still lie within the folder, but gives no file either.
TEST(FileForRequestPathTest, NamesAFileBelowTheServedFolderOrRefuses) {
  struct Case {
    const char* name;
    // Not a C string, which would end at the NUL byte that one case carries.
    std::string path;
    std::optional<std::string> file;
  } cases[] = {
      {"root serves the index", "/", "index.html"},
      {"a page", "/a.html", "a.html"},
      {"a page in a folder", "/css/site.css", "css/site.css"},
      {"a folder serves its index, never a listing", "/css/",
       "css/index.html"},
      {"a trailing dot segment names the folder", "/css/.", "css/index.html"},
      {"empty and dot segments drop", "/./css//site.css", "css/site.css"},
      {"an absolute path stays below the folder", "//etc/passwd",
       "etc/passwd"},
      {"dots inside a name are a name", "/a..b/..c", "a..b/..c"},
      {"a parent segment", "/../data.txt", std::nullopt},
      {"a parent segment deeper down", "/css/../../data.txt", std::nullopt},
      {"a parent segment at the end", "/css/..", std::nullopt},
      {"a NUL byte", std::string("/a.html\0.txt", 11), std::nullopt},
      {"no leading slash", "a.html", std::nullopt},
      {"an absolute URL", "http://example.org/a.html", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file, FileForRequestPath(c.path));
  }
}

// The exception holds for ".well-known" as the whole first segment only: deeper down, or as the
// start of a longer name, it is hidden, and so is a dot name inside it.
TEST(IsHiddenFileTest, HidesEverySegmentStartingWithADotButWellKnown) {
  struct Case {
    const char* file;
    bool hidden;
  } cases[] = {
      {"a.html", false},
      {"css/site.css", false},
      {"a..b/..c", true},  // a name, but one starting with a dot
      {".env", true},
      {".git/config", true},
      {".index.html.Ab12Cd", true},
      {"css/.hidden.css", true},
      {"css/.git/index.html", true},
      {".well-known/security.txt", false},
      {".well-known/.secret", true},
      {"css/.well-known/a.txt", true},
      {".well-knownx/a.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.hidden, IsHiddenFile(c.file));
  }
}

}  // namespace
}  // namespace preview
