#include "preview/content_type.h"

#include <gtest/gtest.h>

namespace preview {
namespace {

TEST(ContentTypeForTest, GoesByTheLastExtensionOfTheFileName) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},
      {"old.HTM", "text/html"},
      {"css/site.css", "text/css"},
      {"app.min.js", "text/javascript"},
      {"photo.JPEG", "image/jpeg"},
      {"logo.svg", "image/svg+xml"},
      {"page.html.bak", "application/octet-stream"},
      {"v1.2/README", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.type, ContentTypeFor(c.file));
  }
}

}  // namespace
}  // namespace preview
