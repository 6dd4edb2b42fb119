#ifndef TARNWELL_SITE_TEXT_FILE_H_
#define TARNWELL_SITE_TEXT_FILE_H_

#include <string>
#include <string_view>

#include "site/file_system.h"

namespace site {

// Applies the line rules to a file's bytes and returns the text with every
// line followed by CR LF. Every LF ends a line; every CR is dropped (one
// before an LF belongs to that line end, any other is left out without ending
// the line). Bytes after the last LF form one more line, even if they are
// only CRs. A Ctrl-Z (0x1A) as the first byte of a line ends the text; a
// Ctrl-Z inside a line ends that line and drops the rest of it up to and
// including its LF. NUL and every other byte stay. No bytes give "".
std::string ToCrLfLines(std::string_view bytes);

// The whole text of the file at `path` under the line rules above. Throws
// the file-access Error of fs.ReadFileBytes.
std::string LoadTextFile(FileSystem& fs, const std::string& path);

}  // namespace site

#endif  // TARNWELL_SITE_TEXT_FILE_H_
