/*
 * Checks how a file name is turned into a media type, first against a small table written out in
 * the test, then against the system's through ContentTypeFor. The preview's own types come before
 * the table, and a name that neither knows gets application/octet-stream.
 */
#include "preview/content_type.h"

#include <gtest/gtest.h>

namespace preview {
namespace {

// The table calls .rss application/x-rss+xml, yet the preview's own type wins. feed.xml is known
// by its whole path, so docs/feed.xml is not. In v1.2/README the dot belongs to the folder, so the
// file has no extension.
TEST(MediaTypesTest, GoesByTheLastExtensionOfTheFileName) {
  const MediaTypes types(
      "# comment\n"
      "text/html\t\thtml htm shtml\n"
      "image/jpeg jpeg jpg # the same\n"
      "image/svg+xml svg svgz\n"
      "application/x-rss+xml rss\n"
      "\n"
      "text/vtt vtt\n");
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},
      {"old.HTM", "text/html"},
      {"photo.JPEG", "image/jpeg"},
      {"logo.svg", "image/svg+xml"},
      {"captions/en.vtt", "text/vtt"},
      // The preview's own, whatever the table says or lacks.
      {"css/site.css", "text/css"},
      {"app.min.js", "text/javascript"},
      {"news.rss", "application/rss+xml"},
      {"feed.xml", "application/atom+xml"},
      {"docs/feed.xml", "application/octet-stream"},
      {"page.html.bak", "application/octet-stream"},
      {"v1.2/README", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.type, types.For(c.file));
  }
}

// The types a hand-written site holds that the preview once sent as bytes
// to download, now from the system's table.
TEST(MediaTypesTest, TheSystemTableNamesTheWebsTypes) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"a.vtt", "text/vtt"},
      {"a.xhtml", "application/xhtml+xml"},
      {"site.webmanifest", "application/manifest+json"},
      {"data.csv", "text/csv"},
      {"feed.xml", "application/atom+xml"},
      {"index.html", "text/html"},
      {"photo.webp", "image/webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.type, ContentTypeFor(c.file));
  }
}

}  // namespace
}  // namespace preview
