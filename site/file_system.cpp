/*
 * Answers two questions about a path, each from one GetFileFacts look-up.
 */
#include "site/file_system.h"

#include <ctime>
#include <optional>

#include "site/dos_date.h"
#include "site/error.h"

namespace site {

bool IsFile(FileSystem& fs, const std::string& path) {
  return fs.GetFileFacts(path).IsDatedFile();
}

FileDate GetFileDate(FileSystem& fs, const std::string& path) {
  // Stricter than IsFile: a dated pipe or device passes there but throws here.
  const FileTime time = RequireFileTime(fs.GetFileFacts(path), path);
  // Whole seconds, rounded down also before the epoch.
  const std::time_t seconds =
      static_cast<std::time_t>(time / 1000000000 - (time % 1000000000 < 0));
  const std::optional<FileDate> date = DosDateFromLocalTime(seconds);
  // RequireFileTime checked only the look-up's dos_dated flag; this fresh conversion can still
  // come back empty.
  if (!date) throw DateEncodeError(path, "date outside 1980 to 2107");
  return *date;
}

}  // namespace site
