#ifndef TARNWELL_SITE_FILE_COMPARISON_H_
#define TARNWELL_SITE_FILE_COMPARISON_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "site/file_facts.h"

namespace site {

class FileSystem;

// Tells whether a text handed over in pieces is the one a file holds,
// reading the file in pieces of its own, so that a large file is left
// alone when a build would write it again unchanged without either text
// being whole in memory.
class FileComparison {
 public:
  // Looks the file at `path` up; a file that is not there, or not a
  // regular file, holds no text.
  FileComparison(FileSystem& fs, std::string path);

  // Compares the next piece of the text with the file's next bytes.
  void Compare(std::string_view piece);
  // Whether every piece matched and the file holds nothing more. A file
  // that cannot be read is not the same.
  bool Same() const;
  // The file's facts, as looked up at the start.
  const FileFacts& facts() const { return facts_; }

 private:
  FileSystem& fs_;
  const std::string path_;
  const FileFacts facts_;
  bool same_;
  std::int64_t compared_ = 0;  // bytes of the file matched so far
  std::string part_;           // the file's bytes from part_start_ on
  std::int64_t part_start_ = 0;
};

}  // namespace site

#endif  // TARNWELL_SITE_FILE_COMPARISON_H_
