#include "check/parse_bound.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "check/html_chars.h"

namespace check {
namespace {

bool IsOneOf(std::string_view name,
             std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Elements that never hold others.
bool IsVoid(std::string_view name) {
  return IsOneOf(
      name, {"area", "base", "basefont", "bgsound", "br", "col", "embed",
             "frame", "hr", "image", "img", "input", "keygen", "link", "meta",
             "param", "source", "track", "wbr"});
}

// Elements the document holds once, however often their tags appear.
bool IsSingle(std::string_view name) {
  return IsOneOf(name, {"html", "head", "body", "frameset"});
}

// Start tags that close an open paragraph.
bool ClosesParagraph(std::string_view name) {
  return IsOneOf(
      name,
      {"address", "article", "aside",   "blockquote", "center",   "details",
       "dialog",  "dir",     "div",     "dl",         "fieldset", "figcaption",
       "figure",  "footer",  "form",    "h1",         "h2",       "h3",
       "h4",      "h5",      "h6",      "header",     "hgroup",   "li",
       "dd",      "dt",      "listing", "main",       "menu",     "nav",
       "ol",      "p",       "pre",     "search",     "section",  "summary",
       "table",   "ul",      "xmp"});
}

// Elements whose text only their own end tag ends.
bool IsRawText(std::string_view name) {
  return IsOneOf(name, {"iframe", "noembed", "noframes", "noscript", "script",
                        "style", "textarea", "title", "xmp"});
}

// The elements open at a point of the text, as a stack of names, with how
// many of each name it holds.
class OpenElements {
 public:
  std::size_t depth() const { return names_.size(); }

  void Open(std::string name) {
    ++counts_[name];
    names_.push_back(std::move(name));
  }

  bool IsOpen(std::string_view name) const {
    const auto found = counts_.find(name);
    return found != counts_.end() && found->second > 0;
  }

  // Closes the innermost element of one of `names` and every element
  // opened inside it; nothing when none of them is open.
  void CloseThrough(std::initializer_list<std::string_view> names) {
    bool open = false;
    for (const std::string_view name : names) open = open || IsOpen(name);
    if (!open) return;
    for (;;) {
      const std::string name = std::move(names_.back());
      names_.pop_back();
      --counts_[name];
      if (IsOneOf(name, names)) return;
    }
  }

  void CloseTopIf(std::initializer_list<std::string_view> names) {
    if (!names_.empty() && IsOneOf(names_.back(), names)) {
      --counts_[names_.back()];
      names_.pop_back();
    }
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };

  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> counts_;
};

// What a start tag closes before it opens its element.
void CloseForStartTag(std::string_view name, OpenElements& open) {
  if (ClosesParagraph(name)) open.CloseThrough({"p"});
  if (name == "li") open.CloseThrough({"li"});
  if (name == "dd" || name == "dt") open.CloseThrough({"dd", "dt"});
  if (name == "option" || name == "optgroup") open.CloseTopIf({"option"});
  if (name == "optgroup") open.CloseTopIf({"optgroup"});
  if (name == "tr") open.CloseThrough({"tr"});
  if (name == "td" || name == "th") open.CloseThrough({"td", "th"});
  if (name == "tbody" || name == "thead" || name == "tfoot") {
    open.CloseThrough({"tbody", "thead", "tfoot"});
  }
  // A link inside a link, or a button inside a button, ends the first.
  if (name == "a" || name == "button" || name == "nobr") {
    open.CloseThrough({name});
  }
  if (IsOneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"})) {
    open.CloseTopIf({"h1", "h2", "h3", "h4", "h5", "h6"});
  }
  if (IsOneOf(name, {"rb", "rt", "rtc", "rp"})) {
    open.CloseTopIf({"rb", "rt", "rtc", "rp"});
  }
}

// Reads the text tag by tag.
class BoundScan {
 public:
  explicit BoundScan(std::string_view text) : text_(text) {}

  std::optional<PastParseBound> Run() {
    while (at_ < text_.size()) {
      const std::size_t lt = text_.find('<', at_);
      if (lt == std::string_view::npos || lt + 1 >= text_.size()) break;
      at_ = lt + 1;
      const char c = text_[at_];
      if (c == '!') {
        SkipPast(text_.substr(at_, 3) == "!--" ? "-->" : ">", at_ + 1);
      } else if (c == '?') {
        SkipPast(">", at_);
      } else if (c == '/') {
        if (at_ + 1 < text_.size() && IsAsciiAlpha(text_[at_ + 1])) {
          ++at_;
          open_.CloseThrough({ReadName()});
        }
        SkipPast(">", at_);
      } else if (IsAsciiAlpha(c)) {
        if (std::optional<PastParseBound> past = StartTag(lt)) return past;
        if (plaintext_) break;
      }
    }
    return std::nullopt;
  }

 private:
  // Moves past the next `end` from `from`, or to the end of the text.
  void SkipPast(std::string_view end, std::size_t from) {
    const std::size_t found = text_.find(end, from);
    at_ = found == std::string_view::npos ? text_.size() : found + end.size();
  }

  // A tag name, in small letters; a long one is cut, as no element the
  // rules know has a long name.
  std::string ReadName() {
    std::string name;
    while (at_ < text_.size() && !IsHtmlSpace(text_[at_]) && text_[at_] != '/' &&
           text_[at_] != '>') {
      if (name.size() < 32) name += AsciiLower(text_[at_]);
      ++at_;
    }
    return name;
  }

  std::optional<PastParseBound> StartTag(std::size_t tag_start) {
    std::string name = ReadName();
    std::size_t attributes = 0;
    for (;;) {
      while (at_ < text_.size() && (IsHtmlSpace(text_[at_]) || text_[at_] == '/')) {
        ++at_;
      }
      if (at_ >= text_.size()) return std::nullopt;  // the tag never ends
      if (text_[at_] == '>') break;
      // The name runs to a space, "/", ">" or "=" (which it may begin with).
      ++at_;
      while (at_ < text_.size() && !IsHtmlSpace(text_[at_]) && text_[at_] != '/' &&
             text_[at_] != '>' && text_[at_] != '=') {
        ++at_;
      }
      if (++attributes > kMaxAttributes) {
        return Past(tag_start, "an element with more than " +
                                   std::to_string(kMaxAttributes) +
                                   " attributes: too many to check");
      }
      while (at_ < text_.size() && IsHtmlSpace(text_[at_])) ++at_;
      if (at_ >= text_.size() || text_[at_] != '=') continue;
      ++at_;
      while (at_ < text_.size() && IsHtmlSpace(text_[at_])) ++at_;
      if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
        const std::size_t close = text_.find(text_[at_], at_ + 1);
        at_ = close == std::string_view::npos ? text_.size() : close + 1;
      } else {
        while (at_ < text_.size() && !IsHtmlSpace(text_[at_]) &&
               text_[at_] != '>') {
          ++at_;
        }
      }
    }
    const bool self_closing = text_[at_ - 1] == '/';
    ++at_;  // past ">"
    if (IsVoid(name) || IsSingle(name)) return std::nullopt;
    // Inside <svg> and <math>, "/>" closes the element it opens.
    if (self_closing && (open_.IsOpen("svg") || open_.IsOpen("math"))) {
      return std::nullopt;
    }
    CloseForStartTag(name, open_);
    if (name == "plaintext") {
      plaintext_ = true;  // the rest of the text is its text
      return std::nullopt;
    }
    if (IsRawText(name)) {
      SkipRawText(name);
      return std::nullopt;
    }
    open_.Open(std::move(name));
    if (open_.depth() > kMaxNesting) {
      return Past(tag_start, "elements nest more than " +
                                 std::to_string(kMaxNesting) +
                                 " deep: too deeply nested to check");
    }
    return std::nullopt;
  }

  // Moves to the end tag that ends the raw text of `name`.
  void SkipRawText(std::string_view name) {
    for (;;) {
      const std::size_t end = text_.find("</", at_);
      if (end == std::string_view::npos) {
        at_ = text_.size();
        return;
      }
      at_ = end + 2;
      bool matches = text_.size() - at_ >= name.size();
      for (std::size_t i = 0; matches && i < name.size(); ++i) {
        matches = AsciiLower(text_[at_ + i]) == name[i];
      }
      if (matches) {
        at_ = end;  // read as an end tag next
        return;
      }
    }
  }

  PastParseBound Past(std::size_t offset, std::string message) const {
    const auto line =
        1 + std::count(text_.begin(), text_.begin() + offset, '\n');
    return {static_cast<unsigned>(line), offset,
            std::move(message) + "; its links and anchors are not checked"};
  }

  std::string_view text_;
  std::size_t at_ = 0;
  OpenElements open_;
  bool plaintext_ = false;
};

}  // namespace

std::optional<PastParseBound> FindPastParseBound(std::string_view text) {
  return BoundScan(text).Run();
}

}  // namespace check
