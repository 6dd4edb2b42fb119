#include "publish/xml_text.h"

#include <string>

#include <gtest/gtest.h>

namespace publish {
namespace {

// What an XML 1.0 parser refuses is left out; everything else is kept, the
// markup characters as references.
TEST(XmlTextTest, KeepsOnlyWhatXmlAllows) {
  struct Case {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Tom & Jerry <b>\"q\" 'x'", "Tom &amp; Jerry &lt;b&gt;&quot;q&quot; &apos;x&apos;"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {std::string("nul\0bell\x07", 9), "nulbell"},
      {"A\xEF\xBF\xBE" "B\xEF\xBF\xBF" "C", "ABC"},
      // The characters round them stay: U+FFFD, U+FFEF, U+10FFFF.
      {"\xEF\xBF\xBD\xEF\xBF\xAF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xAF\xF4\x8F\xBF\xBF"},
      {"cut short \xEF\xBF", "cut short \xEF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    AppendXmlEscaped(out, c.text);
    EXPECT_EQ(out, c.escaped);
  }
}

}  // namespace
}  // namespace publish
