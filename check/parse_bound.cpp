#include "check/parse_bound.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/html_chars.h"

namespace check {
namespace {

// Each element name a page uses stands for a small number while a text is
// read: the rules below run for every start tag, and comparing numbers
// costs far less than comparing names.
using ElementId = std::uint32_t;

// The elements the rules name one by one; their ids are their places in
// kKnownElements.
enum Named : ElementId {
  kA, kButton, kDd, kDt, kH1, kH2, kH3, kH4, kH5, kH6, kLi, kMath, kNobr,
  kOptgroup, kOption, kP, kPlaintext, kRb, kRp, kRt, kRtc, kSvg, kTbody, kTd,
  kTfoot, kTh, kThead, kTr,
};

// What the rules know of a whole kind of elements.
enum Trait : std::uint8_t {
  kVoid = 1 << 0,             // never holds others
  kSingle = 1 << 1,           // the document holds it once, however often
                              // its tags appear
  kClosesParagraph = 1 << 2,  // its start tag closes an open paragraph
  kRawText = 1 << 3,          // only its own end tag ends its text
  // A formatting element: closed by another element's end, the parser
  // opens it again at the next tag or text inside the block that follows.
  kFormatting = 1 << 4,
};

struct KnownElement {
  std::string_view name;
  std::uint8_t traits;
};

// The elements of HTML, those of Named first and in its order.
constexpr KnownElement kKnownElements[] = {
    {"a", kFormatting},
    {"button", 0},
    {"dd", kClosesParagraph},
    {"dt", kClosesParagraph},
    {"h1", kClosesParagraph},
    {"h2", kClosesParagraph},
    {"h3", kClosesParagraph},
    {"h4", kClosesParagraph},
    {"h5", kClosesParagraph},
    {"h6", kClosesParagraph},
    {"li", kClosesParagraph},
    {"math", 0},
    {"nobr", kFormatting},
    {"optgroup", 0},
    {"option", 0},
    {"p", kClosesParagraph},
    {"plaintext", 0},
    {"rb", 0},
    {"rp", 0},
    {"rt", 0},
    {"rtc", 0},
    {"svg", 0},
    {"tbody", 0},
    {"td", 0},
    {"tfoot", 0},
    {"th", 0},
    {"thead", 0},
    {"tr", 0},
    // The rest, by trait.
    {"area", kVoid},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"br", kVoid},
    {"col", kVoid},
    {"embed", kVoid},
    {"frame", kVoid},
    {"hr", kVoid},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"link", kVoid},
    {"meta", kVoid},
    {"param", kVoid},
    {"source", kVoid},
    {"track", kVoid},
    {"wbr", kVoid},
    {"html", kSingle},
    {"head", kSingle},
    {"body", kSingle},
    {"frameset", kSingle},
    {"address", kClosesParagraph},
    {"article", kClosesParagraph},
    {"aside", kClosesParagraph},
    {"blockquote", kClosesParagraph},
    {"center", kClosesParagraph},
    {"details", kClosesParagraph},
    {"dialog", kClosesParagraph},
    {"dir", kClosesParagraph},
    {"div", kClosesParagraph},
    {"dl", kClosesParagraph},
    {"fieldset", kClosesParagraph},
    {"figcaption", kClosesParagraph},
    {"figure", kClosesParagraph},
    {"footer", kClosesParagraph},
    {"form", kClosesParagraph},
    {"header", kClosesParagraph},
    {"hgroup", kClosesParagraph},
    {"listing", kClosesParagraph},
    {"main", kClosesParagraph},
    {"menu", kClosesParagraph},
    {"nav", kClosesParagraph},
    {"ol", kClosesParagraph},
    {"pre", kClosesParagraph},
    {"search", kClosesParagraph},
    {"section", kClosesParagraph},
    {"summary", kClosesParagraph},
    {"table", kClosesParagraph},
    {"ul", kClosesParagraph},
    {"xmp", kClosesParagraph | kRawText},
    {"iframe", kRawText},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"script", kRawText},
    {"style", kRawText},
    {"textarea", kRawText},
    {"title", kRawText},
    // Elements no rule names, known so that the ids of the elements of
    // most pages are found in this table.
    {"abbr", 0},
    {"acronym", 0},
    {"applet", 0},
    {"audio", 0},
    {"b", kFormatting},
    {"bdi", 0},
    {"bdo", 0},
    {"big", kFormatting},
    {"blink", 0},
    {"canvas", 0},
    {"caption", 0},
    {"cite", 0},
    {"code", kFormatting},
    {"colgroup", 0},
    {"data", 0},
    {"datalist", 0},
    {"del", 0},
    {"dfn", 0},
    {"em", kFormatting},
    {"font", kFormatting},
    {"i", kFormatting},
    {"ins", 0},
    {"isindex", 0},
    {"kbd", 0},
    {"label", 0},
    {"legend", 0},
    {"map", 0},
    {"mark", 0},
    {"marquee", 0},
    {"menuitem", 0},
    {"meter", 0},
    {"multicol", 0},
    {"nextid", 0},
    {"noscript", 0},  // the parser runs no scripts: its text is markup
    {"object", 0},
    {"output", 0},
    {"picture", 0},
    {"progress", 0},
    {"q", 0},
    {"ruby", 0},
    {"s", kFormatting},
    {"samp", 0},
    {"select", 0},
    {"slot", 0},
    {"small", kFormatting},
    {"spacer", 0},
    {"span", 0},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"sub", 0},
    {"sup", 0},
    {"template", 0},
    {"time", 0},
    {"tt", kFormatting},
    {"u", kFormatting},
    {"var", 0},
    {"video", 0},
};
constexpr auto kKnownCount = static_cast<ElementId>(std::size(kKnownElements));

static_assert(kKnownElements[kA].name == "a" &&
              kKnownElements[kH1].name == "h1" &&
              kKnownElements[kP].name == "p" &&
              kKnownElements[kPlaintext].name == "plaintext" &&
              kKnownElements[kTr].name == "tr");

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>()(name);
  }
};

// A tag name in small letters, and a hash of it taken while it was read.
struct TagName {
  std::string_view name;
  std::uint32_t hash = 0;
};

constexpr std::uint32_t NextHash(std::uint32_t hash, char c) {
  return hash * 33 + static_cast<unsigned char>(c);
}

// The ids of kKnownElements by name, in a table of its own: a look-up
// costs little more than the hash that reading the name already took.
class KnownIds {
 public:
  constexpr KnownIds() {
    slots_.fill(kEmpty);
    for (ElementId id = 0; id < kKnownCount; ++id) {
      std::uint32_t hash = 0;
      for (const char c : kKnownElements[id].name) hash = NextHash(hash, c);
      std::size_t slot = hash % kSlots;
      while (slots_[slot] != kEmpty) slot = (slot + 1) % kSlots;
      slots_[slot] = static_cast<std::uint8_t>(id);
    }
  }

  constexpr std::optional<ElementId> Find(const TagName& tag) const {
    for (std::size_t slot = tag.hash % kSlots;; slot = (slot + 1) % kSlots) {
      if (slots_[slot] == kEmpty) return std::nullopt;
      if (kKnownElements[slots_[slot]].name == tag.name) return slots_[slot];
    }
  }

 private:
  // Four slots a name: most names are found in their first.
  static constexpr std::size_t kSlots = 512;
  static constexpr std::uint8_t kEmpty = 0xFF;
  static_assert(kKnownCount < kEmpty && kKnownCount < kSlots / 2);
  std::array<std::uint8_t, kSlots> slots_{};
};

constexpr KnownIds kKnownIds;

// The id of a name the rules know; nothing for any other.
std::optional<ElementId> KnownId(const TagName& tag) {
  return kKnownIds.Find(tag);
}

bool HasTrait(ElementId id, Trait trait) {
  return id < kKnownCount && (kKnownElements[id].traits & trait) != 0;
}

bool IsOneOf(ElementId id, std::initializer_list<ElementId> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The elements open at a point of the text, as a stack of ids, with how
// many of each it holds; and the ids of the names of the text that the
// rules do not know, given as they first appear.
class OpenElements {
 public:
  OpenElements() : counts_(kKnownCount, 0) {}

  std::size_t depth() const { return ids_.size(); }

  // The id of a start tag's name, a new one for a name not seen before.
  ElementId IdOf(const TagName& tag) {
    if (const std::optional<ElementId> known = KnownId(tag)) return *known;
    const auto [other, fresh] = others_.try_emplace(
        std::string(tag.name), static_cast<ElementId>(counts_.size()));
    if (fresh) counts_.push_back(0);
    return other->second;
  }

  // The id of an end tag's name, or nothing when no start tag of that name
  // came before, so that no element of it is open.
  std::optional<ElementId> FindId(const TagName& tag) const {
    if (const std::optional<ElementId> known = KnownId(tag)) return known;
    const auto other = others_.find(tag.name);
    if (other == others_.end()) return std::nullopt;
    return other->second;
  }

  void Open(ElementId id) {
    ++counts_[id];
    ids_.push_back(id);
  }

  bool IsOpen(ElementId id) const { return counts_[id] > 0; }

  // Closes the innermost element of one of `ids` and every element opened
  // inside it; nothing when none of them is open, which is told inline, as
  // for most tags that may close something.
  void CloseThrough(std::initializer_list<ElementId> ids) {
    if (std::any_of(ids.begin(), ids.end(),
                    [&](ElementId id) { return IsOpen(id); })) {
      PopThrough(ids);
    }
  }

  void CloseTopIf(std::initializer_list<ElementId> ids) {
    if (!ids_.empty() && IsOneOf(ids_.back(), ids)) {
      --counts_[ids_.back()];
      ids_.pop_back();
    }
  }

  // The formatting elements closed by another element's end since the
  // last call, innermost first.
  std::vector<ElementId> TakeClosedFormatting() {
    return std::exchange(closed_formatting_, {});
  }

 private:
  // Closes the innermost element of one of `ids`, which is open.
  void PopThrough(std::initializer_list<ElementId> ids) {
    for (;;) {
      const ElementId id = ids_.back();
      ids_.pop_back();
      --counts_[id];
      if (IsOneOf(id, ids)) return;
      if (HasTrait(id, kFormatting)) closed_formatting_.push_back(id);
    }
  }

  std::vector<ElementId> ids_;
  std::vector<ElementId> closed_formatting_;
  std::vector<std::size_t> counts_;  // by id
  std::unordered_map<std::string, ElementId, NameHash, std::equal_to<>>
      others_;
};

// The parts of a table, which the parser opens without reopening the
// formatting elements before them.
constexpr std::initializer_list<ElementId> kTableParts = {
    kTbody, kTd, kTfoot, kTh, kThead, kTr};

// What a start tag closes before it opens its element.
void CloseForStartTag(ElementId id, OpenElements& open) {
  if (HasTrait(id, kClosesParagraph)) open.CloseThrough({kP});
  switch (id) {
    case kLi:
      open.CloseThrough({kLi});
      break;
    case kDd:
    case kDt:
      open.CloseThrough({kDd, kDt});
      break;
    case kOption:
      open.CloseTopIf({kOption});
      break;
    case kOptgroup:
      open.CloseTopIf({kOption});
      open.CloseTopIf({kOptgroup});
      break;
    case kTr:
      open.CloseThrough({kTr});
      break;
    case kTd:
    case kTh:
      open.CloseThrough({kTd, kTh});
      break;
    case kTbody:
    case kThead:
    case kTfoot:
      open.CloseThrough({kTbody, kThead, kTfoot});
      break;
    // A link inside a link, or a button inside a button, ends the first.
    case kA:
    case kButton:
    case kNobr:
      open.CloseThrough({id});
      break;
    case kH1:
    case kH2:
    case kH3:
    case kH4:
    case kH5:
    case kH6:
      open.CloseTopIf({kH1, kH2, kH3, kH4, kH5, kH6});
      break;
    case kRb:
    case kRt:
    case kRtc:
    case kRp:
      open.CloseTopIf({kRb, kRt, kRtc, kRp});
      break;
    default:
      break;
  }
}

// Follows the nesting and the attributes of a text's tags as the markup
// filter reads them.
class BoundWatch final : public TagListener {
 public:
  explicit BoundWatch(std::string_view text) : text_(text) {}

  void OnTag(const Tag& tag) override {
    if (past_ || plaintext_) return;
    // The parser compares each attribute with those before it as it reads
    // them, in end tags too, and whether or not the tag ever ends.
    if (tag.attributes > kMaxAttributes) {
      past_ = Past(tag.offset, "an element with more than " +
                                   std::to_string(kMaxAttributes) +
                                   " attributes: too many to check");
      return;
    }
    if (!tag.ended) return;
    const TagName name = LowerName(tag.name);
    if (tag.end) {
      // No element of a name never opened is open.
      if (const std::optional<ElementId> id = open_.FindId(name)) {
        // Its own end takes a formatting element off the list the parser
        // reopens from, open or not; any other end may follow text, before
        // which the parser reopens them.
        if (HasTrait(*id, kFormatting)) {
          Forget(*id);
        } else {
          Reopen(tag.offset);
          if (past_) return;
        }
        open_.CloseThrough({*id});
        NoteClosedFormatting();
      }
      return;
    }
    StartTag(open_.IdOf(name), tag);
  }

  std::optional<PastParseBound> TakePast() { return std::move(past_); }

 private:
  void StartTag(ElementId id, const Tag& tag) {
    // A block or table part opens first, and the parser reopens inside it.
    if (!HasTrait(id, kClosesParagraph) && !IsOneOf(id, kTableParts)) {
      Reopen(tag.offset);
      if (past_) return;
    }
    if (HasTrait(id, kVoid) || HasTrait(id, kSingle)) return;
    // Inside <svg> and <math>, "/>" closes the element it opens.
    if (tag.self_closing && (open_.IsOpen(kSvg) || open_.IsOpen(kMath))) {
      return;
    }
    CloseForStartTag(id, open_);
    NoteClosedFormatting();
    if (HasTrait(id, kFormatting)) Remember(id, tag);
    if (id == kPlaintext) {
      plaintext_ = true;  // the rest of the text is its text
      return;
    }
    // The filter reads a raw text element's text as text: nothing opens
    // inside it, and its end tag comes next.
    if (HasTrait(id, kRawText)) return;
    open_.Open(id);
    if (open_.depth() > kMaxNesting) {
      past_ = PastNesting(tag.offset);
    }
  }

  // A tag name in small letters, valid until the next. Whole, however
  // long: custom elements that share a long beginning are elements apart.
  TagName LowerName(std::string_view written) {
    name_.clear();
    std::uint32_t hash = 0;
    for (const char c : written) {
      name_.push_back(AsciiLower(c));
      hash = NextHash(hash, name_.back());
    }
    return {name_, hash};
  }

  // The parser's list of formatting elements to reopen: each entry's
  // element, whether it is open, and its tag as written (the parser keeps
  // no more than three entries of one tag with the same attributes).
  struct Formatting {
    ElementId id;
    bool open;
    std::string_view tag;
  };

  void Remember(ElementId id, const Tag& tag) {
    const std::size_t end = text_.find('>', tag.offset);
    const std::string_view written = text_.substr(
        tag.offset, end == std::string_view::npos ? end : end - tag.offset);
    std::size_t same = 0;
    auto first = formatting_.end();
    for (auto it = formatting_.begin(); it != formatting_.end(); ++it) {
      if (it->id != id || it->tag != written) continue;
      if (same++ == 0) first = it;
    }
    if (same >= 3) formatting_.erase(first);
    formatting_.push_back({id, true, written});
  }

  void Forget(ElementId id) {
    for (auto it = formatting_.rbegin(); it != formatting_.rend(); ++it) {
      if (it->id == id) {
        formatting_.erase(std::next(it).base());
        return;
      }
    }
  }

  // The formatting elements that another element's end closed stay on the
  // list, closed.
  // They close innermost first, as the list holds them last: one walk back
  // through the list finds them all.
  void NoteClosedFormatting() {
    auto it = formatting_.rbegin();
    for (const ElementId id : open_.TakeClosedFormatting()) {
      while (it != formatting_.rend() && !(it->id == id && it->open)) ++it;
      if (it == formatting_.rend()) return;
      it->open = false;
    }
  }

  // Before the next element or text, the parser opens again each closed
  // entry after the last open one: elements the text never wrote, which
  // the bound counts.
  void Reopen(std::size_t offset) {
    std::size_t from = formatting_.size();
    while (from > 0 && !formatting_[from - 1].open) --from;
    for (std::size_t i = from; i < formatting_.size(); ++i) {
      formatting_[i].open = true;
      open_.Open(formatting_[i].id);
    }
    reopened_ += formatting_.size() - from;
    if (reopened_ > kMaxReopenedPerByte * text_.size() + kReopenedAllowance) {
      past_ = Past(offset,
                   "formatting elements (<b>, <i>, <font>...) left open and "
                   "made again at each new block, more than " +
                       std::to_string(reopened_) + " times: too many to check");
    } else if (open_.depth() > kMaxNesting) {
      past_ = PastNesting(offset);
    }
  }

  PastParseBound PastNesting(std::size_t offset) const {
    return Past(offset, "elements nest more than " +
                            std::to_string(kMaxNesting) +
                            " deep: too deeply nested to check");
  }

  PastParseBound Past(std::size_t offset, std::string message) const {
    const auto line =
        1 + std::count(text_.begin(), text_.begin() + offset, '\n');
    return {static_cast<unsigned>(line), offset,
            std::move(message) + "; its links and anchors are not checked"};
  }

  std::string_view text_;
  OpenElements open_;
  std::vector<Formatting> formatting_;
  std::size_t reopened_ = 0;
  bool plaintext_ = false;
  std::optional<PastParseBound> past_;
  std::string name_;  // the last name read
};

}  // namespace

std::optional<PastParseBound> FilterWithinParseBound(std::string_view text,
                                                     FilteredMarkup& filtered) {
  BoundWatch watch(text);
  filtered = FilterMarkup(text, &watch);
  return watch.TakePast();
}

std::optional<PastParseBound> FindPastParseBound(std::string_view text) {
  FilteredMarkup filtered;
  return FilterWithinParseBound(text, filtered);
}

}  // namespace check
