#include "site/text_file.h"

#include <cstring>

namespace site {

namespace {

constexpr char kCtrlZ = '\x1A';

// The first `c` in [from, to), or `to`.
const char* Find(const char* from, const char* to, char c) {
  const void* found = std::memchr(from, c, static_cast<std::size_t>(to - from));
  return found != nullptr ? static_cast<const char*>(found) : to;
}

}  // namespace

// Bytes are copied in runs between the places memchr finds: a byte at a time
// this loop was a tenth of a whole build.
std::string ToCrLfLines(std::string_view bytes) {
  std::string text;
  // Each line gains at most one byte (LF becomes CR LF; a last line without
  // its end gains two), so this is enough for all but very short lines.
  text.reserve(bytes.size() + bytes.size() / 8 + 2);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // Each pass reads one line; a line exists whenever bytes are left and the
  // first of them is not the end-of-text Ctrl-Z.
  while (p < end && *p != kCtrlZ) {
    const char* const line_end = Find(p, end, '\n');
    // A Ctrl-Z inside a line cuts the line short; reading goes on with the
    // next line.
    const char* const kept_end = Find(p, line_end, kCtrlZ);
    while (p < kept_end) {
      const char* const cr = Find(p, kept_end, '\r');
      text.append(p, static_cast<std::size_t>(cr - p));
      p = cr < kept_end ? cr + 1 : kept_end;
    }
    text.append("\r\n");
    p = line_end < end ? line_end + 1 : end;
  }
  return text;
}

std::string LoadTextFile(FileSystem& fs, const std::string& path) {
  return ToCrLfLines(fs.ReadFileBytes(path));
}

}  // namespace site
