/*
 * Turns a manifest into text and back, and decides which paths are acceptable. ManifestText writes
 * a line a file in path order; ParseManifest splits such lines and keeps those whose hash, numbers
 * and path all pass the helpers' checks.
 */
#include "upload/manifest.h"

#include <charconv>

namespace upload {
namespace {

constexpr std::string_view kFormatLine = "# tarnwell published files, 1";

bool IsSha256(std::string_view text) {
  // Capitals are refused, since hashes are later compared as plain text.
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole field must be the number: "12x" yields 12 but stops before the end, so it fails, as
  // does a value too large for the type.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool IsCleanPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') {
      return false;
    }
  }
  std::size_t start = 0;
  // With "a//b" the second round starts at 2 and finds the slash there, so the segment is empty
  // and the path is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string ManifestText(const Manifest& manifest) {
  std::string text(kFormatLine);
  text += '\n';
  for (const auto& [path, file] : manifest) {
    text += file.sha256 + ' ' + std::to_string(file.size) + ' ' +
            std::to_string(file.mtime_ns) + ' ' + path + '\n';
  }
  return text;
}

bool ParseManifest(std::string_view text, Manifest& manifest) {
  manifest.clear();
  if (!text.starts_with(kFormatLine)) return false;
  // Between rounds start rests on the newline before the next line; npos, after a last line
  // without one, ends the loop.
  std::size_t start = text.find('\n');
  while (start != std::string_view::npos && start + 1 < text.size()) {
    ++start;
    std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start,
        end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end;
    // "sha256 size mtime path": the path, last, may hold spaces.
    const std::size_t first = line.find(' ');
    const std::size_t second =
        first == std::string_view::npos ? first : line.find(' ', first + 1);
    const std::size_t third =
        second == std::string_view::npos ? second : line.find(' ', second + 1);
    if (third == std::string_view::npos) continue;
    PublishedFile file;
    file.sha256 = std::string(line.substr(0, first));
    // For a 64-digit hash followed by " 12 5 my file.html", the spaces are at 64, 67 and 69, so
    // the path is "my file.html".
    const std::string_view path = line.substr(third + 1);
    if (!IsSha256(file.sha256) ||
        !ParseNumber(line.substr(first + 1, second - first - 1), file.size) ||
        !ParseNumber(line.substr(second + 1, third - second - 1),
                     file.mtime_ns) ||
        !IsCleanPath(path)) {
      continue;
    }
    // If a path comes twice, the later line wins.
    manifest[std::string(path)] = std::move(file);
  }
  return true;
}

}  // namespace upload
