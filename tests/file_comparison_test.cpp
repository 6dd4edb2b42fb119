#include "site/file_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

// A text handed over in pieces of `piece_size` bytes against a file on the
// disk that is larger than one of the comparison's own reads.
TEST(FileComparisonTest, MatchesOnlyTheFilesExactBytes) {
  TempDir dir;
  ScopedWorkingDirectory in_dir(dir.path());
  std::string file;
  for (int i = 0; file.size() < 150000; ++i) {
    file += "<url><loc>page" + std::to_string(i) + "</loc></url>\n";
  }
  dir.Write("sitemap.xml", file);
  std::string last_byte_differs = file;
  last_byte_differs.back() = '\r';

  struct Case {
    const char* name;
    std::string text;
    std::size_t piece_size;
    bool same;
  } cases[] = {
      {"the same, in one piece", file, file.size(), true},
      {"the same, in pieces across the reads", file, 7000, true},
      {"the same, byte by byte at the end", file, 1, true},
      {"shorter", file.substr(0, file.size() - 1), 7000, false},
      {"longer", file + "\n", 7000, false},
      {"its last byte differs", last_byte_differs, 65536, false},
      {"empty", "", 1, false},
  };
  PosixFileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte-by-byte case hands over the last 3,000 bytes one at a time.
    FileComparison comparison(fs, "./sitemap.xml");
    std::size_t at = 0;
    while (at < c.text.size()) {
      const std::size_t size =
          c.piece_size == 1 && at + 3000 < c.text.size()
              ? c.text.size() - 3000 - at
              : c.piece_size;
      comparison.Compare(std::string_view(c.text).substr(at, size));
      at += size;
    }
    EXPECT_EQ(comparison.Same(), c.same);
  }

  FileComparison missing(fs, "./feed.xml");
  missing.Compare("");
  EXPECT_FALSE(missing.Same());
  dir.Write("empty.xml", "");
  FileComparison empty(fs, "./empty.xml");
  EXPECT_TRUE(empty.Same());
}

}  // namespace
}  // namespace site
