#include "site/file_facts.h"

#include <cerrno>
#include <cstring>

#include "site/error.h"

namespace site {
namespace {

// 2000-01-01 00:00:00 UTC, between the two ends of the DOS range, tells a
// date before it from one after it whatever the time zone.
constexpr FileTime kMidRange = 946684800LL * 1000000000LL;

[[noreturn]] void ThrowDateError(const FileFacts& facts,
                                 const std::string& path) {
  switch (facts.kind) {
    case FileFacts::Kind::kMissing:
      throw DateEncodeError(path,
                            std::strerror(facts.error ? facts.error : ENOENT));
    case FileFacts::Kind::kFolder:
      throw DateEncodeError(path, std::strerror(EISDIR));
    case FileFacts::Kind::kOther:
      throw DateEncodeError(path, kNotRegularFile);
    case FileFacts::Kind::kFile:
      break;
  }
  throw DateEncodeError(path, facts.time < kMidRange ? "date before 1980"
                                                      : "date after 2107");
}

}  // namespace

FileTime RequireFileTime(const FileFacts& facts, const std::string& path) {
  if (facts.kind != FileFacts::Kind::kFile || !facts.dos_dated) {
    ThrowDateError(facts, path);
  }
  return facts.time;
}

}  // namespace site
