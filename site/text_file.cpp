#include "site/text_file.h"

namespace site {

namespace {

constexpr char kCtrlZ = '\x1A';

}  // namespace

std::string ToCrLfLines(std::string_view bytes) {
  std::string text;
  // Each line gains at most one byte (LF becomes CR LF; a last line without
  // its end gains two), so this is enough for all but that last line.
  text.reserve(bytes.size() + bytes.size() / 8 + 2);
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // Each pass reads one line; a line exists whenever bytes are left and the
  // first of them is not the end-of-text Ctrl-Z.
  while (i < n && bytes[i] != kCtrlZ) {
    while (i < n && bytes[i] != '\n' && bytes[i] != kCtrlZ) {
      if (bytes[i] != '\r') text.push_back(bytes[i]);
      ++i;
    }
    text.append("\r\n");
    if (i < n && bytes[i] == kCtrlZ) {
      // A Ctrl-Z inside a line cuts the line short; reading goes on with the
      // next line.
      while (i < n && bytes[i] != '\n') ++i;
    }
    if (i < n) ++i;  // the LF
  }
  return text;
}

std::string LoadTextFile(FileSystem& fs, const std::string& path) {
  return ToCrLfLines(fs.ReadFileBytes(path));
}

}  // namespace site
