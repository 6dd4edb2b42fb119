#include "check/markup_filter.h"

#include <algorithm>
#include <cstdint>

#include "check/html_chars.h"

namespace check {
namespace {

// The tokenizer states that decide where markup ends, as the HTML standard
// names them. States that differ only in what they emit are merged.
enum class Lex : std::uint8_t {
  kData,
  kTagOpen,
  kEndTagOpen,
  kTagName,
  kBeforeAttributeName,
  kAttributeName,
  kAfterAttributeName,
  kBeforeAttributeValue,
  kDoubleQuotedValue,
  kSingleQuotedValue,
  kUnquotedValue,
  kAfterQuotedValue,
  kSelfClosingStartTag,
  kCommentOpenFirstDash,  // "<!" seen, "--" follows
  kCommentOpenSecondDash,
  kCommentStart,
  kCommentStartDash,
  kComment,
  kCommentEndDash,
  kCommentEnd,
  kCommentEndBang,
  kBogusComment,  // also a doctype: both end at the first ">"
  kCdata,
  kCdataBracket,
  kCdataEnd,
  // RCDATA and RAWTEXT: only the element's own end tag ends them.
  kRawText,
  kRawLessThan,
  kRawEndTagName,
  kScriptData,
  kScriptLessThan,
  kScriptEndTagName,
  kScriptEscapeStart,
  kScriptEscapeStartDash,
  kScriptEscaped,
  kScriptEscapedDash,
  kScriptEscapedDashDash,
  kScriptEscapedLessThan,
  kScriptEscapedEndTagName,
  kScriptDoubleEscapeStart,
  kScriptDoubleEscaped,
  kScriptDoubleEscapedDash,
  kScriptDoubleEscapedDashDash,
  kScriptDoubleEscapedLessThan,
  kScriptDoubleEscapeEnd,
  kPlaintext,
};

enum class RawKind : std::uint8_t { kText, kScript, kPlaintext };

// The start tags after which the tree builder may switch the tokenizer to
// a raw text state. <noscript> is one when scripting is on: in a browser,
// not in the parser, which runs no scripts.
struct RawElement {
  std::string_view name;
  RawKind kind;
  bool only_with_scripts = false;
};
constexpr RawElement kRawElements[] = {
    {"title", RawKind::kText},    {"textarea", RawKind::kText},
    {"style", RawKind::kText},    {"xmp", RawKind::kText},
    {"iframe", RawKind::kText},   {"noembed", RawKind::kText},
    {"noframes", RawKind::kText}, {"noscript", RawKind::kText, true},
    {"script", RawKind::kScript}, {"plaintext", RawKind::kPlaintext},
};
constexpr std::size_t kShortestRawName = [] {
  std::size_t size = SIZE_MAX;
  for (const RawElement& raw : kRawElements) {
    size = std::min(size, raw.name.size());
  }
  return size;
}();
constexpr std::size_t kLongestRawName = [] {
  std::size_t size = 0;
  for (const RawElement& raw : kRawElements) {
    size = std::max(size, raw.name.size());
  }
  return size;
}();
constexpr std::uint8_t kNoRaw = 0xFF;
constexpr std::uint8_t kNoMatch = 0xFF;

// One way the tokenizer may be reading the text.
struct Reading {
  Lex lex = Lex::kData;
  // In a start tag: the raw element it opens, if any; in a raw text state
  // and its end tag: the element whose end tag ends it.
  std::uint8_t raw = kNoRaw;
  // Letters of an end tag name (or of "script") matched so far, or
  // kNoMatch once they cannot match.
  std::uint8_t matched = 0;

  bool operator==(const Reading&) const = default;
};

// More readings than this only come from made-up texts; the rest of such
// a text is kept whole.
constexpr std::size_t kMaxReadings = 16;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

// The raw element whose start tag name begins at `at`, or kNoRaw. The
// name runs to whitespace, "/" or ">"; letter case is ignored.
std::uint8_t RawElementAt(std::string_view text, std::size_t at) {
  // Most tags begin with a letter none of them begins with.
  switch (AsciiLower(text[at])) {
    case 'i':
    case 'n':
    case 'p':
    case 's':
    case 't':
    case 'x':
      break;
    default:
      return kNoRaw;
  }
  std::size_t end = at;
  while (end < text.size() && !IsHtmlSpace(text[end]) && text[end] != '/' &&
         text[end] != '>') {
    ++end;
  }
  const std::string_view name = text.substr(at, end - at);
  // Most names, such as td, tr and tt, are shorter or longer than every
  // raw element's name.
  if (name.size() < kShortestRawName || name.size() > kLongestRawName) {
    return kNoRaw;
  }
  for (std::size_t i = 0; i < std::size(kRawElements); ++i) {
    const std::string_view raw = kRawElements[i].name;
    if (name.size() == raw.size() && StartsWithNoCase(name, raw)) {
      return static_cast<std::uint8_t>(i);
    }
  }
  return kNoRaw;
}

// Matches one letter of an end tag name against `name`.
void MatchLetter(Reading& r, std::string_view name, char c) {
  if (r.matched != kNoMatch && r.matched < name.size() &&
      AsciiLower(c) == name[r.matched]) {
    ++r.matched;
  } else {
    r.matched = kNoMatch;
  }
}

bool Matched(const Reading& r, std::string_view name) {
  return r.matched == name.size();
}

class Filter {
 public:
  Filter(std::string_view text, TagListener* listener, MarkupPath path)
      : text_(text), listener_(listener), path_(path) {
    out_.text.reserve(text.size() / 2);
    out_.segments.reserve(text.size() / 32);
    readings_.reserve(kMaxReadings * 2);
  }

  FilteredMarkup Run() {
    const std::size_t size = text_.size();
    std::size_t i = 0;
    while (i < size) {
      if (readings_.size() == 1) {
        i = readings_[0].lex == Lex::kData ? SkimText(i) : SkimMarkup(i);
        continue;
      }
      Keep(i, i + 1, false);
      for (std::size_t r = 0, count = readings_.size(); r < count; ++r) {
        Step(r, i);
      }
      ++i;
      if (readings_.size() > 1) Merge();
      if (readings_.size() > kMaxReadings) {
        // The rest is kept whole; its tags are still told, as the followed
        // reading reads them.
        readings_ = {readings_[followed_]};
        followed_ = 0;
        keep_all_ = true;
      }
    }
    Flush();
    if (InTag(readings_[followed_].lex)) ReportTag(followed_, false, false);
    return std::move(out_);
  }

 private:
  // Character data from `i`, on which all readings agree, up to and
  // including the next "<" (or the end): keeps what the reasons in the
  // header name, drops the rest. Returns where it stopped.
  std::size_t SkimText(std::size_t i) {
    const std::size_t size = text_.size();
    if (keep_all_) {
      const std::size_t lt = FindByte(i, '<');
      const std::size_t end = std::min(lt + 1, size);
      Keep(i, end, false);
      if (lt < size) readings_[0].lex = Lex::kTagOpen;
      return end;
    }
    while (i < size) {
      const char c = text_[i];
      if (c == '<') {
        Keep(i, i + 1, false);
        readings_[0].lex = Lex::kTagOpen;
        return i + 1;
      }
      const bool structural = c == '>' || c == '\r' || c == '\n' || c == '\0';
      const bool sample = !structural && need_sample_ && !IsHtmlSpace(c);
      if (structural || sample || keep_next_) {
        Keep(i, i + 1, sample);
        ++i;
        continue;
      }
      // Dropped; so are the bytes after it up to the next one kept.
      ++i;
      while (i < size && !need_sample_ && !IsTextStop(text_[i])) ++i;
    }
    return i;
  }

  // Markup from `i`, read one way: every byte is kept, so the bytes are
  // stepped through up to where the markup ends, or the reading forks,
  // and kept at once. Inside markup few bytes can change the state: the
  // bytes up to the next one are skipped. Returns where it stopped.
  std::size_t SkimMarkup(std::size_t i) {
    const std::size_t begin = i;
    const std::size_t size = text_.size();
    while (i < size && readings_.size() == 1 &&
           readings_[0].lex != Lex::kData) {
      if (path_ == MarkupPath::kFullStep) {
        Step(0, i);
        ++i;
        continue;
      }
      if (InTag(readings_[0].lex)) {
        i = SkimTag(i);
        continue;
      }
      if (StartsTagName(i)) {
        ++i;
        continue;
      }
      const std::size_t next = NextChange(readings_[0].lex, i);
      if (next > i) {
        i = next;
        continue;
      }
      Step(0, i);
      ++i;
    }
    Keep(begin, i, false);
    return i;
  }

  // The first letter of a tag's name after "<" or "</", which starts most
  // markup, taken as Step takes it but without its other cases.
  bool StartsTagName(std::size_t i) {
    Reading& r = readings_[0];
    if (!IsAsciiAlpha(text_[i])) return false;
    if (r.lex == Lex::kTagOpen) {
      r = {Lex::kTagName, RawElementAt(text_, i), 0};
      BeginTag(0, i, false);
      return true;
    }
    if (r.lex == Lex::kEndTagOpen) {
      r = {Lex::kTagName, kNoRaw, 0};
      BeginTag(0, i, true);
      return true;
    }
    return false;
  }

  // The states from a tag's name to its ">".
  static bool InTag(Lex lex) {
    return lex >= Lex::kTagName && lex <= Lex::kSelfClosingStartTag;
  }

  // The one reading's tag from `i` to its end, as Step reads it but in a
  // loop of its own: most of a dense page is tags. Returns where it
  // stopped, after the ">" or at the end of the text.
  std::size_t SkimTag(std::size_t i) {
    Lex lex = readings_[0].lex;
    const std::size_t size = text_.size();
    while (i < size) {
      const char c = text_[i];
      switch (lex) {
        case Lex::kTagName:
          if (!IsHtmlSpace(c) && c != '/' && c != '>') break;
          tag_.name_end = i;  // the one reading is the followed one
          if (c == '>') return EndTagAt(lex, i);
          lex = c == '/' ? Lex::kSelfClosingStartTag
                         : Lex::kBeforeAttributeName;
          break;
        case Lex::kBeforeAttributeName:
        case Lex::kAfterAttributeName:
          if (IsHtmlSpace(c)) break;
          if (c == '/') {
            lex = Lex::kSelfClosingStartTag;
          } else if (c == '>') {
            return EndTagAt(lex, i);
          } else if (c == '=' && lex == Lex::kAfterAttributeName) {
            lex = Lex::kBeforeAttributeValue;
          } else {
            lex = Lex::kAttributeName;  // "=" and quotes start a name too
            ++tag_.attributes;
          }
          break;
        case Lex::kAttributeName:
          if (IsHtmlSpace(c)) {
            lex = Lex::kAfterAttributeName;
          } else if (c == '/') {
            lex = Lex::kSelfClosingStartTag;
          } else if (c == '=') {
            lex = Lex::kBeforeAttributeValue;
          } else if (c == '>') {
            return EndTagAt(lex, i);
          }
          break;
        case Lex::kBeforeAttributeValue:
          if (IsHtmlSpace(c)) break;
          if (c == '"') {
            lex = Lex::kDoubleQuotedValue;
          } else if (c == '\'') {
            lex = Lex::kSingleQuotedValue;
          } else if (c == '>') {
            return EndTagAt(lex, i);
          } else {
            lex = Lex::kUnquotedValue;
          }
          break;
        case Lex::kDoubleQuotedValue:
        case Lex::kSingleQuotedValue:
          i = FindByte(i, lex == Lex::kDoubleQuotedValue ? '"' : '\'');
          if (i == size) {
            readings_[0].lex = lex;
            return i;
          }
          lex = Lex::kAfterQuotedValue;
          break;
        case Lex::kUnquotedValue:
          if (IsHtmlSpace(c)) {
            lex = Lex::kBeforeAttributeName;
          } else if (c == '>') {
            return EndTagAt(lex, i);
          }
          break;
        case Lex::kAfterQuotedValue:
        case Lex::kSelfClosingStartTag:
          if (c == '>') return EndTagAt(lex, i);
          if (c == '/' && lex == Lex::kAfterQuotedValue) {
            lex = Lex::kSelfClosingStartTag;
            break;
          }
          if (IsHtmlSpace(c) && lex == Lex::kAfterQuotedValue) {
            lex = Lex::kBeforeAttributeName;
            break;
          }
          lex = Lex::kBeforeAttributeName;
          continue;  // c again, in the new state
        default:
          readings_[0].lex = lex;
          return i;
      }
      ++i;
    }
    readings_[0].lex = lex;
    return i;
  }

  // The ">" at `i` ends the one reading's tag.
  std::size_t EndTagAt(Lex lex, std::size_t i) {
    readings_[0].lex = lex;
    EndTag(0, lex == Lex::kSelfClosingStartTag);
    return i + 1;
  }

  static bool IsTextStop(char c) {
    return c == '<' || c == '>' || c == '\r' || c == '\n' || c == '\0';
  }

  // Where the next byte that can change state `lex` occurs, from `i`; `i`
  // itself for the states where most bytes do.
  std::size_t NextChange(Lex lex, std::size_t i) const {
    switch (lex) {
      case Lex::kTagName:
        return FindFrom(
            i, [](char c) { return IsHtmlSpace(c) || c == '/' || c == '>'; });
      case Lex::kAttributeName:
        return FindFrom(i, [](char c) {
          return IsHtmlSpace(c) || c == '/' || c == '=' || c == '>';
        });
      case Lex::kUnquotedValue:
        return FindFrom(i, [](char c) { return IsHtmlSpace(c) || c == '>'; });
      case Lex::kDoubleQuotedValue:
        return FindByte(i, '"');
      case Lex::kSingleQuotedValue:
        return FindByte(i, '\'');
      case Lex::kComment:
        return FindByte(i, '-');
      case Lex::kBogusComment:
        return FindByte(i, '>');
      case Lex::kCdata:
        return FindByte(i, ']');
      case Lex::kRawText:
      case Lex::kScriptData:
        return FindByte(i, '<');
      case Lex::kScriptEscaped:
      case Lex::kScriptDoubleEscaped:
        return FindFrom(i, [](char c) { return c == '-' || c == '<'; });
      case Lex::kPlaintext:
        return text_.size();
      default:
        return i;
    }
  }

  // A single stop byte is found with memchr, which long comments, values
  // and scripts make worth it; several are tried byte by byte.
  std::size_t FindByte(std::size_t i, char stop) const {
    const std::size_t at = text_.find(stop, i);
    return at == std::string_view::npos ? text_.size() : at;
  }
  template <typename Stop>
  std::size_t FindFrom(std::size_t i, Stop stop) const {
    while (i < text_.size() && !stop(text_[i])) ++i;
    return i;
  }

  // Keeps the bytes from `begin` to `end`; `sample` when it is the one
  // byte kept of a stretch of text.
  void Keep(std::size_t begin, std::size_t end, bool sample) {
    if (begin == end) return;
    if (begin != run_end_) {
      Flush();
      run_begin_ = begin;
    }
    run_end_ = end;
    need_sample_ = !sample;
    keep_next_ = text_[end - 1] == '\r';
  }

  // Appends the run of kept bytes as one segment.
  void Flush() {
    if (run_end_ == run_begin_) return;
    out_.segments.push_back({out_.text.size(), run_begin_});
    out_.text.append(text_.substr(run_begin_, run_end_ - run_begin_));
    run_begin_ = run_end_;
  }

  // Drops the readings equal to one before them; the followed reading
  // goes on as the first of its equals.
  void Merge() {
    std::vector<Reading> unique;
    std::size_t followed = 0;
    for (std::size_t r = 0; r < readings_.size(); ++r) {
      const auto same = std::find(unique.begin(), unique.end(), readings_[r]);
      if (r == followed_) {
        followed = static_cast<std::size_t>(same - unique.begin());
      }
      if (same == unique.end()) unique.push_back(readings_[r]);
    }
    readings_ = std::move(unique);
    followed_ = followed;
  }

  // The end of the tag of the reading at `index`: a start tag of a raw
  // element may switch the tokenizer to its raw state, or not (in foreign
  // content, in a select). The followed reading takes the raw state, as
  // the parser does in HTML, but for <noscript>.
  void EndTag(std::size_t index, bool self_closing) {
    ReportTag(index, self_closing, true);
    Reading& r = readings_[index];
    const std::uint8_t raw = r.raw;
    r = Reading{};
    if (raw == kNoRaw) return;
    Reading inside{Lex::kRawText, raw, 0};
    switch (kRawElements[raw].kind) {
      case RawKind::kText:
        break;
      case RawKind::kScript:
        inside.lex = Lex::kScriptData;
        break;
      case RawKind::kPlaintext:
        inside.lex = Lex::kPlaintext;
        break;
    }
    readings_.push_back(inside);
    if (index == followed_ && !kRawElements[raw].only_with_scripts) {
      followed_ = readings_.size() - 1;
    }
  }

  // After a raw element's end tag name, `name`, which ends at `i`: the tag
  // goes on as any end tag.
  bool EndRawTag(std::size_t index, std::string_view name, std::size_t i) {
    const char c = text_[i];
    Reading& r = readings_[index];
    if (IsHtmlSpace(c)) {
      r = {Lex::kBeforeAttributeName, kNoRaw, 0};
    } else if (c == '/') {
      r = {Lex::kSelfClosingStartTag, kNoRaw, 0};
    } else if (c == '>') {
      r = Reading{};
    } else {
      return false;
    }
    BeginTag(index, i - name.size(), true);
    tag_.name_end = i;
    if (c == '>') ReportTag(index, false, true);
    return true;
  }

  // The followed reading's tag, as far as it has been read: a start tag's
  // name begins at `name_begin`, an end tag's after "</".
  void BeginTag(std::size_t index, std::size_t name_begin, bool end) {
    if (index != followed_) return;
    tag_ = {name_begin - (end ? 2 : 1), name_begin, std::string_view::npos, 0,
            end};
  }
  void EndName(std::size_t index, std::size_t i) {
    if (index == followed_ && tag_.name_end == std::string_view::npos) {
      tag_.name_end = i;
    }
  }
  void CountAttribute(std::size_t index) {
    if (index == followed_) ++tag_.attributes;
  }
  // Tells the listener of the followed reading's tag.
  void ReportTag(std::size_t index, bool self_closing, bool ended) {
    if (listener_ == nullptr || index != followed_) return;
    const std::size_t name_end = std::min(tag_.name_end, text_.size());
    listener_->OnTag({text_.substr(tag_.name_begin, name_end - tag_.name_begin),
                      tag_.offset, tag_.attributes, tag_.end, self_closing,
                      ended});
  }

  // Consumes text_[i] in the reading at `index` (an index, as a fork adds
  // readings).
  void Step(std::size_t index, std::size_t i) {
    const char c = text_[i];
    for (;;) {  // each `continue` reconsumes c in the new state
      Reading& r = readings_[index];
      switch (r.lex) {
        case Lex::kData:
          if (c == '<') r.lex = Lex::kTagOpen;
          return;
        case Lex::kTagOpen:
          if (c == '!') {
            const std::string_view rest = text_.substr(i + 1);
            if (rest.starts_with("--")) {
              r.lex = Lex::kCommentOpenFirstDash;
            } else if (StartsWithNoCase(rest, "[CDATA[")) {
              // A CDATA section in foreign content, else a bogus comment.
              r.lex = Lex::kCdata;
              readings_.push_back({Lex::kBogusComment, kNoRaw, 0});
              if (index == followed_) followed_ = readings_.size() - 1;
            } else {
              r.lex = Lex::kBogusComment;
            }
          } else if (c == '/') {
            r.lex = Lex::kEndTagOpen;
          } else if (IsAsciiAlpha(c)) {
            r = {Lex::kTagName, RawElementAt(text_, i), 0};
            BeginTag(index, i, false);
          } else if (c == '?') {
            r.lex = Lex::kBogusComment;
          } else {
            r.lex = Lex::kData;  // the "<" was text
            continue;
          }
          return;
        case Lex::kEndTagOpen:
          if (IsAsciiAlpha(c)) {
            r = {Lex::kTagName, kNoRaw, 0};
            BeginTag(index, i, true);
          } else if (c == '>') {
            r.lex = Lex::kData;
          } else {
            r.lex = Lex::kBogusComment;
          }
          return;
        case Lex::kTagName:
          if (IsHtmlSpace(c)) {
            EndName(index, i);
            r.lex = Lex::kBeforeAttributeName;
          } else if (c == '/') {
            EndName(index, i);
            r.lex = Lex::kSelfClosingStartTag;
          } else if (c == '>') {
            EndName(index, i);
            EndTag(index, false);
          }
          return;
        case Lex::kBeforeAttributeName:
          if (IsHtmlSpace(c)) return;
          if (c == '/') {
            r.lex = Lex::kSelfClosingStartTag;
          } else if (c == '>') {
            EndTag(index, false);
          } else {
            r.lex = Lex::kAttributeName;  // "=" and quotes start a name too
            CountAttribute(index);
          }
          return;
        case Lex::kAttributeName:
          if (IsHtmlSpace(c)) {
            r.lex = Lex::kAfterAttributeName;
          } else if (c == '/') {
            r.lex = Lex::kSelfClosingStartTag;
          } else if (c == '=') {
            r.lex = Lex::kBeforeAttributeValue;
          } else if (c == '>') {
            EndTag(index, false);
          }
          return;
        case Lex::kAfterAttributeName:
          if (IsHtmlSpace(c)) return;
          if (c == '/') {
            r.lex = Lex::kSelfClosingStartTag;
          } else if (c == '=') {
            r.lex = Lex::kBeforeAttributeValue;
          } else if (c == '>') {
            EndTag(index, false);
          } else {
            r.lex = Lex::kAttributeName;
            CountAttribute(index);
          }
          return;
        case Lex::kBeforeAttributeValue:
          if (IsHtmlSpace(c)) return;
          if (c == '"') {
            r.lex = Lex::kDoubleQuotedValue;
          } else if (c == '\'') {
            r.lex = Lex::kSingleQuotedValue;
          } else if (c == '>') {
            EndTag(index, false);
          } else {
            r.lex = Lex::kUnquotedValue;
          }
          return;
        case Lex::kDoubleQuotedValue:
          if (c == '"') r.lex = Lex::kAfterQuotedValue;
          return;
        case Lex::kSingleQuotedValue:
          if (c == '\'') r.lex = Lex::kAfterQuotedValue;
          return;
        case Lex::kUnquotedValue:
          if (IsHtmlSpace(c)) {
            r.lex = Lex::kBeforeAttributeName;
          } else if (c == '>') {
            EndTag(index, false);
          }
          return;
        case Lex::kAfterQuotedValue:
          if (IsHtmlSpace(c)) {
            r.lex = Lex::kBeforeAttributeName;
          } else if (c == '/') {
            r.lex = Lex::kSelfClosingStartTag;
          } else if (c == '>') {
            EndTag(index, false);
          } else {
            r.lex = Lex::kBeforeAttributeName;
            continue;
          }
          return;
        case Lex::kSelfClosingStartTag:
          if (c == '>') {
            EndTag(index, true);
            return;
          }
          r.lex = Lex::kBeforeAttributeName;
          continue;
        case Lex::kCommentOpenFirstDash:
          r.lex = Lex::kCommentOpenSecondDash;
          return;
        case Lex::kCommentOpenSecondDash:
          r.lex = Lex::kCommentStart;
          return;
        case Lex::kCommentStart:
          r.lex = c == '-'   ? Lex::kCommentStartDash
                  : c == '>' ? Lex::kData  // "<!-->"
                             : Lex::kComment;
          return;
        case Lex::kCommentStartDash:
          r.lex = c == '-'   ? Lex::kCommentEnd
                  : c == '>' ? Lex::kData  // "<!--->"
                             : Lex::kComment;
          return;
        case Lex::kComment:
          if (c == '-') r.lex = Lex::kCommentEndDash;
          return;
        case Lex::kCommentEndDash:
          r.lex = c == '-' ? Lex::kCommentEnd : Lex::kComment;
          return;
        case Lex::kCommentEnd:
          if (c == '>') {
            r.lex = Lex::kData;
          } else if (c == '!') {
            r.lex = Lex::kCommentEndBang;
          } else if (c != '-') {
            r.lex = Lex::kComment;
          }
          return;
        case Lex::kCommentEndBang:
          r.lex = c == '-'   ? Lex::kCommentEndDash
                  : c == '>' ? Lex::kData
                             : Lex::kComment;
          return;
        case Lex::kBogusComment:
          if (c == '>') r.lex = Lex::kData;
          return;
        case Lex::kCdata:
          if (c == ']') r.lex = Lex::kCdataBracket;
          return;
        case Lex::kCdataBracket:
          r.lex = c == ']' ? Lex::kCdataEnd : Lex::kCdata;
          return;
        case Lex::kCdataEnd:
          if (c == '>') {
            r.lex = Lex::kData;
          } else if (c != ']') {
            r.lex = Lex::kCdata;
          }
          return;
        case Lex::kRawText:
          if (c == '<') r.lex = Lex::kRawLessThan;
          return;
        case Lex::kRawLessThan:
          if (c == '/') {
            r.lex = Lex::kRawEndTagName;
            r.matched = 0;
            return;
          }
          r.lex = Lex::kRawText;
          continue;
        case Lex::kRawEndTagName:
          if (IsAsciiAlpha(c)) {
            MatchLetter(r, kRawElements[r.raw].name, c);
            return;
          }
          if (Matched(r, kRawElements[r.raw].name) &&
              EndRawTag(index, kRawElements[r.raw].name, i)) {
            return;
          }
          r.lex = Lex::kRawText;
          continue;
        case Lex::kScriptData:
          if (c == '<') r.lex = Lex::kScriptLessThan;
          return;
        case Lex::kScriptLessThan:
          if (c == '/') {
            r.lex = Lex::kScriptEndTagName;
            r.matched = 0;
          } else if (c == '!') {
            r.lex = Lex::kScriptEscapeStart;
          } else {
            r.lex = Lex::kScriptData;
            continue;
          }
          return;
        case Lex::kScriptEndTagName:
        case Lex::kScriptEscapedEndTagName: {
          const Lex back = r.lex == Lex::kScriptEndTagName
                               ? Lex::kScriptData
                               : Lex::kScriptEscaped;
          if (IsAsciiAlpha(c)) {
            MatchLetter(r, "script", c);
            return;
          }
          if (Matched(r, "script") && EndRawTag(index, "script", i)) return;
          r.lex = back;
          continue;
        }
        case Lex::kScriptEscapeStart:
          if (c == '-') {
            r.lex = Lex::kScriptEscapeStartDash;
            return;
          }
          r.lex = Lex::kScriptData;
          continue;
        case Lex::kScriptEscapeStartDash:
          if (c == '-') {
            r.lex = Lex::kScriptEscapedDashDash;
            return;
          }
          r.lex = Lex::kScriptData;
          continue;
        case Lex::kScriptEscaped:
          if (c == '-') {
            r.lex = Lex::kScriptEscapedDash;
          } else if (c == '<') {
            r.lex = Lex::kScriptEscapedLessThan;
          }
          return;
        case Lex::kScriptEscapedDash:
          r.lex = c == '-'   ? Lex::kScriptEscapedDashDash
                  : c == '<' ? Lex::kScriptEscapedLessThan
                             : Lex::kScriptEscaped;
          return;
        case Lex::kScriptEscapedDashDash:
          if (c == '<') {
            r.lex = Lex::kScriptEscapedLessThan;
          } else if (c == '>') {
            r.lex = Lex::kScriptData;
          } else if (c != '-') {
            r.lex = Lex::kScriptEscaped;
          }
          return;
        case Lex::kScriptEscapedLessThan:
          if (c == '/') {
            r.lex = Lex::kScriptEscapedEndTagName;
            r.matched = 0;
            return;
          }
          if (IsAsciiAlpha(c)) {
            r.lex = Lex::kScriptDoubleEscapeStart;
            r.matched = 0;
            continue;
          }
          r.lex = Lex::kScriptEscaped;
          continue;
        case Lex::kScriptDoubleEscapeStart:
        case Lex::kScriptDoubleEscapeEnd: {
          const bool start = r.lex == Lex::kScriptDoubleEscapeStart;
          if (IsAsciiAlpha(c)) {
            MatchLetter(r, "script", c);
            return;
          }
          if (IsHtmlSpace(c) || c == '/' || c == '>') {
            const bool script = Matched(r, "script");
            r.lex = start == script ? Lex::kScriptDoubleEscaped
                                    : Lex::kScriptEscaped;
            r.matched = 0;
            return;
          }
          r.lex = start ? Lex::kScriptEscaped : Lex::kScriptDoubleEscaped;
          continue;
        }
        case Lex::kScriptDoubleEscaped:
          if (c == '-') {
            r.lex = Lex::kScriptDoubleEscapedDash;
          } else if (c == '<') {
            r.lex = Lex::kScriptDoubleEscapedLessThan;
          }
          return;
        case Lex::kScriptDoubleEscapedDash:
          r.lex = c == '-'   ? Lex::kScriptDoubleEscapedDashDash
                  : c == '<' ? Lex::kScriptDoubleEscapedLessThan
                             : Lex::kScriptDoubleEscaped;
          return;
        case Lex::kScriptDoubleEscapedDashDash:
          if (c == '<') {
            r.lex = Lex::kScriptDoubleEscapedLessThan;
          } else if (c == '>') {
            r.lex = Lex::kScriptData;
          } else if (c != '-') {
            r.lex = Lex::kScriptDoubleEscaped;
          }
          return;
        case Lex::kScriptDoubleEscapedLessThan:
          if (c == '/') {
            r.lex = Lex::kScriptDoubleEscapeEnd;
            r.matched = 0;
            return;
          }
          r.lex = Lex::kScriptDoubleEscaped;
          continue;
        case Lex::kPlaintext:
          return;
      }
      return;
    }
  }

  // The followed reading's tag, as far as it has been read.
  struct TagInProgress {
    std::size_t offset = 0;  // of its "<"
    std::size_t name_begin = 0;
    std::size_t name_end = std::string_view::npos;  // while it is read
    std::size_t attributes = 0;
    bool end = false;
  };

  std::string_view text_;
  TagListener* listener_;
  FilteredMarkup out_;
  std::vector<Reading> readings_{Reading{}};
  // The reading a browser takes in an HTML body, whose tags the listener
  // is told of.
  std::size_t followed_ = 0;
  TagInProgress tag_;
  bool keep_all_ = false;  // past too many readings
  // The kept bytes not yet appended: a run of the original.
  std::size_t run_begin_ = 0;
  std::size_t run_end_ = 0;
  bool need_sample_ = true;  // the next text byte that is no space is kept
  bool keep_next_ = false;   // the byte after a CR
  const MarkupPath path_;
};

}  // namespace

std::size_t FilteredMarkup::OriginalOffset(std::size_t offset) const {
  auto after = std::upper_bound(
      segments.begin(), segments.end(), offset,
      [](std::size_t value, const Segment& s) { return value < s.filtered; });
  if (after == segments.begin()) return offset;
  const Segment& segment = *(after - 1);
  return segment.original + (offset - segment.filtered);
}

FilteredMarkup FilterMarkup(std::string_view text, TagListener* listener,
                            MarkupPath path) {
  return Filter(text, listener, path).Run();
}

}  // namespace check
