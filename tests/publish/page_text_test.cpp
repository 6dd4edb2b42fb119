#include "publish/page_text.h"

#include <gtest/gtest.h>

namespace publish {
namespace {

TEST(PageTextTest, TheCharsetIsTakenAsBrowsersPrescanAPage) {
  struct Case {
    const char* html;
    const char* label;
  } cases[] = {
      {"<head><meta charset=\"Shift_JIS\"></head>", "Shift_JIS"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=koi8-r\">",
       "koi8-r"},
      {"<meta content=\"text/html; charset='EUC-JP'\" "
       "http-equiv=content-type>",
       "EUC-JP"},
      // Only a Content-Type's content counts, not any attribute.
      {"<meta name=\"description\" content=\"all about charset=koi8-r\">"
       "<meta charset=utf-8>",
       "utf-8"},
      // A commented-out declaration is none.
      {"<!-- <meta charset=\"koi8-r\"> --><meta charset=\"windows-1251\">",
       "windows-1251"},
      {"<metadata charset=\"koi8-r\"><title>t</title>", ""},
      {"<title>t</title></head><body><meta charset=koi8-r>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeclaredCharset(c.html), c.label) << c.html;
  }
}

TEST(PageTextTest, LabelsAreReadAsBrowsersReadThem) {
  struct Case {
    const char* bytes;
    const char* charset;
    const char* utf8;
  } cases[] = {
      // Latin-1 labels, and none, are windows-1252: 0x93 and 0x94 are
      // quotation marks, not control characters.
      {"\x93quoted\x94", "iso-8859-1", "\u201cquoted\u201d"},
      {"\x93quoted\x94", "", "\u201cquoted\u201d"},
      {"caf\xe9", "Latin1", "caf\u00e9"},
      {"\x80", "us-ascii", "\u20ac"},
      {"\x80", "no-such-charset", "\u20ac"},
      {"\xf0\xd2", "koi8-r", "\u041f\u0440"},
      {"already UTF-8: \xc3\xa9", "koi8-r", "already UTF-8: \u00e9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.bytes, c.charset), c.utf8) << c.charset;
  }
}

}  // namespace
}  // namespace publish
