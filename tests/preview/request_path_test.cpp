#include "preview/request_path.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace preview {
namespace {

TEST(FileForRequestPathTest, NamesAFileBelowTheServedFolderOrRefuses) {
  struct Case {
    const char* name;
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

}  // namespace
}  // namespace preview
