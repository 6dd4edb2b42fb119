#ifndef TARNWELL_CHECK_MARKUP_FILTER_H_
#define TARNWELL_CHECK_MARKUP_FILTER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// An HTML text with its character data dropped, for a parser that needs
// only the markup, and the way back to the positions of the original.
//
// Why the facts of the filtered text are those of the original:
// - The checks read elements, their attributes and positions, never the
//   character data between tags. Every byte that the tokenizer may read as
//   part of a tag, comment, doctype, CDATA section or the text of a script,
//   style, title or other raw text element is kept, so the parser still
//   tokenizes the same tags with the same attributes and builds the tree
//   from them.
// - Whether a byte is character data is decided by following the HTML
//   tokenizer's own states, byte by byte. Where the tree builder, not the
//   text, decides how the tokenizer goes on (a <title> is raw text in the
//   body but not inside <svg> or <select>; <![CDATA[ starts a section only
//   in foreign content), every possible reading is followed at once and a
//   byte is dropped only when all of them read it as character data.
// - Tree building cares about character data only by kind: whitespace,
//   NUL, or anything else (text in the head opens the body, text in the
//   body forbids a later <frameset>). Each stretch of dropped text keeps
//   its first byte that is not whitespace, and every NUL.
// - Every line break is kept, and a lone CR keeps the byte after it (so it
//   never becomes the first half of a CR LF), so the parser counts the
//   same lines. Byte offsets go back through the kept segments.
struct FilteredMarkup {
  // A stretch of the original kept whole: where it starts in `text` and in
  // the original.
  struct Segment {
    std::size_t filtered = 0;
    std::size_t original = 0;
  };

  std::string text;
  std::vector<Segment> segments;  // in text order

  // The offset in the original text of the byte at `offset` in `text`.
  std::size_t OriginalOffset(std::size_t offset) const;
};

// The tags the filter reads, for whoever needs them, so that no one reads
// the text a second time. They are the tags of the reading the parser
// takes in an HTML body: the text of <title>, <script> and the other raw
// text elements is text (not that of <noscript>, as the parser runs no
// scripts), and "<![CDATA[" opens a bogus comment.
class TagListener {
 public:
  struct Tag {
    std::string_view name;       // as written
    std::size_t offset = 0;      // of its "<" in the text
    std::size_t attributes = 0;  // as written, repeated names too
    bool end = false;            // an end tag
    bool self_closing = false;   // "/>"
    bool ended = true;           // false for the tag the text ends inside
  };
  virtual void OnTag(const Tag& tag) = 0;

 protected:
  ~TagListener() = default;
};

// How markup read one way is stepped through. Step, the tokenizer's states
// byte by byte, is the source: it alone reads forked readings. Inside one
// reading, most bytes of a page are tags and cannot change the state, so
// kFast takes a tag's states in a loop of their own (SkimTag) and skips to
// the next byte that can change a state (NextChange): a tag-dense page is
// filtered in less than half the time kFullStep takes, which is why both
// stay. The two must agree byte for byte, in the text kept and the tags
// told: the fuzz target fuzz/markup_filter_fuzz.cpp runs every input both
// ways and fails on the first difference, as the filter's tests do on
// their texts.
enum class MarkupPath { kFast, kFullStep };

// Drops the character data of `text` that no reading of it needs, and
// tells `listener` (if any) of every tag as it is read. Bytes of any
// encoding pass through; a text whose readings grow too many to follow is
// kept whole from there on.
FilteredMarkup FilterMarkup(std::string_view text,
                            TagListener* listener = nullptr,
                            MarkupPath path = MarkupPath::kFast);

}  // namespace check

#endif  // TARNWELL_CHECK_MARKUP_FILTER_H_
