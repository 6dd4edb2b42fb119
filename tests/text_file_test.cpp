/*
 * Pins down how text is split into lines that end in CR LF, and where Ctrl-Z cuts it. A table runs
 * ToCrLfLines over small inputs, one test gives it very long lines, and the last goes through
 * LoadTextFile and a real folder to show that the same rules hold for a file on disk.
 */
#include "site/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "site/error.h"
#include "site/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

using namespace std::string_view_literals;

// \032 is Ctrl-Z (0x1A).
TEST(TextFileTest, LineRules) {
  // The sv literals carry their length, so a NUL inside a case counts as a byte instead of ending
  // the text.
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"empty file", ""sv, ""sv},
      {"no line end gains CR LF", "abc"sv, "abc\r\n"sv},
      {"CR LF kept", "a\r\nb\r\n"sv, "a\r\nb\r\n"sv},
      {"lone LF becomes CR LF", "a\nb\n"sv, "a\r\nb\r\n"sv},
      {"empty line between others", "a\n\nb"sv, "a\r\n\r\nb\r\n"sv},
      {"lone CRs removed, one line", "a\rb\rc\r"sv, "abc\r\n"sv},
      {"LF then CR: the CR is an empty last line", "a\n\r"sv, "a\r\n\r\n"sv},
      {"CRs anywhere dropped", "\ra\r\r\nb"sv, "a\r\nb\r\n"sv},
      {"only CRs after the last LF", "a\n\r\r"sv, "a\r\n\r\n"sv},
      {"line end at the end adds no line", "a\r\n"sv, "a\r\n"sv},
      {"Ctrl-Z as first byte", "\032abc\n"sv, ""sv},
      {"Ctrl-Z at a line start ends the text", "a\n\032b\nc\n"sv, "a\r\n"sv},
      {"Ctrl-Z after the last line end", "a\r\n\032"sv, "a\r\n"sv},
      {"Ctrl-Z inside a line drops its rest", "ab\032cd\r\nef\n"sv,
       "ab\r\nef\r\n"sv},
      {"Ctrl-Z inside the last line", "a\nbc\032d"sv, "a\r\nbc\r\n"sv},
      {"Ctrl-Z after the last character", "a\nbc\032"sv, "a\r\nbc\r\n"sv},
      {"Ctrl-Z after a CR in a line", "a\r\032\nb"sv, "a\r\nb\r\n"sv},
      {"two Ctrl-Z in one line", "a\032b\032c\nd"sv, "a\r\nd\r\n"sv},
      {"NUL and high bytes kept", "a\0b\xFF\n\0"sv, "a\0b\xFF\r\n\0\r\n"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.text), ToCrLfLines(c.bytes));
  }
}

TEST(TextFileTest, LongLineKeptWhole) {
  // Two lines of 200000 characters would show up any fixed line buffer; the second has no line end
  // and must gain one.
  const std::string line(200000, 'x');
  EXPECT_EQ(line + "\r\n" + line + "\r\n", ToCrLfLines(line + "\n" + line));
}

TEST(TextFileTest, LoadTextFileReadsARealFile) {
  TempDir dir;
  // Built from a sized view to keep the NUL. The lone LF becomes CR LF, and the last CR is dropped
  // before the unfinished line gets its CR LF.
  dir.Write("page.html", std::string("<p>\r\nhi\n\0x\r"sv));
  PosixFileSystem fs;
  EXPECT_EQ(std::string("<p>\r\nhi\r\n\0x\r\n"sv),
            LoadTextFile(fs, dir.path() + "page.html"));
  try {
    LoadTextFile(fs, dir.path() + "missing.html");
    // Without this, a load that returned normally would pass unnoticed, since the message is
    // checked only in the handler.
    ADD_FAILURE() << "a missing file was read";
  } catch (const Error& error) {
    EXPECT_STREQ("File not found", error.what());
  }
}

}  // namespace
}  // namespace site
