#ifndef TARNWELL_CHECK_HTML_CHARS_H_
#define TARNWELL_CHECK_HTML_CHARS_H_

// The character classes of HTML's tokenizer, in ASCII only, as the scans
// that read markup ahead of the parser need them.

namespace check {

// The tokenizer's whitespace; it sees a CR as a line feed.
inline bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace check

#endif  // TARNWELL_CHECK_HTML_CHARS_H_
