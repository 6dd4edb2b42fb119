#include "site/file_comparison.h"

#include <algorithm>
#include <utility>

#include "site/error.h"
#include "site/file_system.h"

namespace site {
namespace {

// Large enough that a sitemap of 10,000 pages takes a few dozen reads,
// small enough to be reused from the heap at each.
constexpr std::size_t kPartSize = 64 * 1024;

}  // namespace

FileComparison::FileComparison(FileSystem& fs, std::string path)
    : fs_(fs),
      path_(std::move(path)),
      facts_(fs.GetFileFacts(path_)),
      same_(facts_.kind == FileFacts::Kind::kFile) {}

void FileComparison::Compare(std::string_view piece) {
  while (same_ && !piece.empty()) {
    const std::int64_t part_end =
        part_start_ + static_cast<std::int64_t>(part_.size());
    if (compared_ == part_end) {
      if (compared_ >= facts_.size) {
        same_ = false;  // the text goes on past the file's end
        return;
      }
      try {
        part_ = fs_.ReadFilePart(path_, compared_, kPartSize);
      } catch (const Error&) {
        same_ = false;
        return;
      }
      part_start_ = compared_;
      if (part_.empty()) {
        same_ = false;
        return;
      }
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(compared_ - part_start_);
    const std::size_t count = std::min(piece.size(), part_.size() - at);
    same_ = piece.substr(0, count) == std::string_view(part_).substr(at, count);
    compared_ += static_cast<std::int64_t>(count);
    piece.remove_prefix(count);
  }
}

bool FileComparison::Same() const {
  return same_ && compared_ == facts_.size;
}

}  // namespace site
