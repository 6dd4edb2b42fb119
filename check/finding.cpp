/*
 * Turns findings into single lines of text and puts them in order. The place and the rest of a
 * finding go through OneLine separately, so a line break in a page name cannot split a report
 * line.
 */
#include "check/finding.h"

#include <algorithm>

namespace check {

namespace {

// A finding takes one line: a line break or other control character in a
// name or a link is shown as an escape.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Compared as unsigned, because a plain char may be negative: byte 0xC3 of a UTF-8 letter
    // would then count as below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      // High half first: byte 0x7F gives 7, then f.
      line += kHex[byte >> 4];
      line += kHex[byte & 0x0F];
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

std::string FormatPlace(const Finding& finding) {
  if (finding.line == 0) return OneLine(finding.path);
  return OneLine(finding.path + ":" + std::to_string(finding.line));
}

std::string FormatFinding(const Finding& finding) {
  return FormatPlace(finding) +
         OneLine(": " + finding.kind + ": " + finding.message);
}

void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) {
                     if (a.path != b.path) return a.path < b.path;
                     return a.line < b.line;
                   });
}

std::string ShownPath(const std::string& path) {
  return path.starts_with("./") ? path.substr(2) : path;
}

}  // namespace check
