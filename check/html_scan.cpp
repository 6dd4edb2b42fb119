/*
 * Parses a page with Gumbo and collects what the checks need from its tree: links, anchors,
 * charsets, titles, stylesheets and the like, each with its line and offset. ScanHtml first puts
 * the text through the filter and its parse bound, then parses the filtered or the full text into
 * an arena of the current thread. Its own loop, or the reader walk through a callback, hands the
 * elements to a Gatherer. The tree lives only until the scan returns, so the Gatherer copies what
 * it keeps.
 */
#include "check/html_scan.h"

#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "check/html_chars.h"
#include "check/markup_filter.h"
#include "check/parse_bound.h"
#include "check/parsed_text.h"
#include "check/reader_scan.h"
#include "check/srcset.h"

namespace check {
namespace {

// The sizes are compared first, so "src" does not match "srcset" and strncasecmp stays within both
// texts.
bool EqualsNoCase(const char* a, std::string_view b) {
  return std::string_view(a).size() == b.size() &&
         ::strncasecmp(a, b.data(), b.size()) == 0;
}

const GumboAttribute* Attribute(const GumboElement& element, const char* name) {
  return gumbo_get_attribute(&element.attributes, name);
}

// True when the space-separated `list` holds `token`, letter case ignored.
bool HasToken(std::string_view list, std::string_view token) {
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of(" \t\n\r\f", start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view word = list.substr(start, end - start);
    if (word.size() == token.size() &&
        ::strncasecmp(word.data(), token.data(), token.size()) == 0) {
      return true;
    }
    // Two spaces in a row give an empty word here, which cannot match a token that has letters.
    start = end + 1;
  }
  return false;
}

// The label after "charset=" in a content type ("text/html; charset=utf-8").
std::string CharsetOfContentType(std::string_view content) {
  // Written as i + 8 because size() - 8 would wrap round to a huge number for a content shorter
  // than eight bytes.
  for (std::size_t i = 0; i + 8 <= content.size(); ++i) {
    if (::strncasecmp(content.data() + i, "charset=", 8) == 0) {
      std::string_view rest = content.substr(i + 8);
      const std::size_t end = rest.find_first_of("; \t\"'");
      return std::string(rest.substr(0, end));
    }
  }
  return {};
}

// The URL a <meta http-equiv="refresh"> goes to: the content is a time,
// then ";" or ",", then the URL, perhaps after "url=" and in quotes. Empty
// when it only reloads the page; nothing when the content is no refresh.
std::optional<std::string> RefreshUrl(std::string_view content) {
  // For "5; url='a.html'" the index passes the 5, the semicolon and the space, then "url=", and
  // the quotes are taken off last, which leaves a.html.
  std::size_t i = 0;
  const std::size_t size = content.size();
  while (i < size && IsHtmlSpace(content[i])) ++i;
  const std::size_t time = i;
  while (i < size &&
         ((content[i] >= '0' && content[i] <= '9') || content[i] == '.')) {
    ++i;
  }
  // Without a digit or dot at the start there is no time, so an empty content ends here as well.
  if (i == time) return std::nullopt;
  while (i < size && IsHtmlSpace(content[i])) ++i;
  // The separator may be missing: "5 a.html" still gives a.html.
  if (i < size && (content[i] == ';' || content[i] == ',')) ++i;
  while (i < size && IsHtmlSpace(content[i])) ++i;
  if (i + 3 <= size && ::strncasecmp(content.data() + i, "url", 3) == 0) {
    // "url" is skipped only when "=" follows it. In "0;urls.html" the index stays where it was, so
    // the whole name is kept as the address.
    std::size_t after = i + 3;
    while (after < size && IsHtmlSpace(content[after])) ++after;
    if (after < size && content[after] == '=') {
      i = after + 1;
      while (i < size && IsHtmlSpace(content[i])) ++i;
    }
  }
  std::string_view url = content.substr(i);
  if (!url.empty() && (url[0] == '"' || url[0] == '\'')) {
    const char quote = url[0];
    url.remove_prefix(1);
    // Without a closing quote, find gives npos and the rest of the content is the URL.
    url = url.substr(0, url.find(quote));
  }
  return std::string(url);
}

// What an attribute of an element holds, for the checks.
enum class AttributeRole { kOther, kUrl, kSrcset, kUsemap, kAnchor };

// The first letter, lowered by the 0x20 bit, picks the one or two names worth comparing in full,
// which keeps the cost low for the many attributes of no interest. A new name must go under its
// own first letter or it is not found.
AttributeRole RoleOf(GumboTag tag, const char* name) {
  switch (name[0] | 0x20) {
    case 'a':
      if (EqualsNoCase(name, "action")) return AttributeRole::kUrl;
      break;
    case 'b':
      if (EqualsNoCase(name, "background")) return AttributeRole::kUrl;
      break;
    case 'c':
      if (EqualsNoCase(name, "cite")) return AttributeRole::kUrl;
      break;
    case 'd':
      // Only an object's "data" is an address.
      if (tag == GUMBO_TAG_OBJECT && EqualsNoCase(name, "data")) {
        return AttributeRole::kUrl;
      }
      break;
    case 'f':
      if (EqualsNoCase(name, "formaction")) return AttributeRole::kUrl;
      break;
    case 'h':
      // A base's href is where the others lead from (HtmlFacts::bases).
      if (EqualsNoCase(name, "href") && tag != GUMBO_TAG_BASE) {
        return AttributeRole::kUrl;
      }
      break;
    case 'i':
      if (EqualsNoCase(name, "id")) return AttributeRole::kAnchor;
      break;
    case 'l':
      if (EqualsNoCase(name, "longdesc")) return AttributeRole::kUrl;
      break;
    case 'n':
      // A name is a target for fragments only on an <a>; form fields and metas carry names too.
      if (tag == GUMBO_TAG_A && EqualsNoCase(name, "name")) {
        return AttributeRole::kAnchor;
      }
      break;
    case 'p':
      if (EqualsNoCase(name, "poster")) return AttributeRole::kUrl;
      break;
    case 's':
      if (EqualsNoCase(name, "src")) return AttributeRole::kUrl;
      if (EqualsNoCase(name, "srcset")) return AttributeRole::kSrcset;
      break;
    case 'u':
      if (EqualsNoCase(name, "usemap")) return AttributeRole::kUsemap;
      break;
    default:
      break;
  }
  return AttributeRole::kOther;
}

// original_tag points into the parsed text, which may be the filtered text that ScanHtml drops on
// return, so the tag is copied.
std::string TagText(const GumboElement& element) {
  return std::string(element.original_tag.data, element.original_tag.length);
}

// Adds the facts of one element at a time to the HtmlFacts it was given. It keeps references, so
// the positions and the facts must outlive it.
class Gatherer {
 public:
  Gatherer(const ParsedText& positions, HtmlFacts& facts)
      : positions_(positions), facts_(facts) {}

  void Gather(const GumboElement& element);

 private:
  // The parser counts offsets in the text it was given, perhaps the filtered one, so they go
  // through positions_; the line is used as the parser reports it.
  HtmlItem ElementItem(const GumboElement& element, std::string value) const {
    return {element.start_pos.line, positions_.Offset(element.start_pos.offset),
            std::move(value)};
  }

  HtmlItem AttributeItem(const GumboAttribute& attribute) const {
    return {attribute.name_start.line,
            positions_.Offset(attribute.name_start.offset), attribute.value};
  }

  const ParsedText& positions_;
  HtmlFacts& facts_;
};

// Looks at an element twice: first at each attribute by its role, then at the tag as a whole. One
// element can therefore add to several lists: a <script src> goes into links and into scripts, a
// stylesheet's href into links and into stylesheets.
void Gatherer::Gather(const GumboElement& element) {
  HtmlFacts& facts = facts_;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto& attribute =
        *static_cast<const GumboAttribute*>(element.attributes.data[i]);
    switch (RoleOf(element.tag, attribute.name)) {
      case AttributeRole::kUrl:
        facts.links.push_back(AttributeItem(attribute));
        break;
      case AttributeRole::kSrcset: {
        // All URLs of one srcset share the place of the attribute.
        const HtmlItem item = AttributeItem(attribute);
        for (const std::string_view url : SrcsetUrls(attribute.value)) {
          facts.links.push_back({item.line, item.offset, std::string(url)});
        }
        break;
      }
      case AttributeRole::kUsemap:
        facts.usemaps.push_back(AttributeItem(attribute));
        break;
      case AttributeRole::kAnchor:
        facts.anchors.push_back(AttributeItem(attribute));
        break;
      case AttributeRole::kOther:
        break;
    }
  }
  switch (element.tag) {
    case GUMBO_TAG_META: {
      // A charset attribute wins: a meta that has one is not also read as a content type, so it
      // adds one charset at most.
      if (const GumboAttribute* charset = Attribute(element, "charset")) {
        facts.charsets.push_back(ElementItem(element, charset->value));
      } else if (const GumboAttribute* equiv =
                     Attribute(element, "http-equiv");
                 equiv != nullptr &&
                 EqualsNoCase(equiv->value, "content-type")) {
        if (const GumboAttribute* content = Attribute(element, "content")) {
          std::string label = CharsetOfContentType(content->value);
          if (!label.empty()) {
            facts.charsets.push_back(ElementItem(element, std::move(label)));
          }
        }
      }
      // Not an else of the tests above, so a meta with a charset attribute is still looked at for
      // a refresh.
      if (const GumboAttribute* equiv = Attribute(element, "http-equiv");
          equiv != nullptr && EqualsNoCase(equiv->value, "refresh")) {
        // A missing content is read as empty text, for which RefreshUrl gives nothing.
        const GumboAttribute* content = Attribute(element, "content");
        if (std::optional<std::string> url =
                RefreshUrl(content != nullptr ? content->value : "")) {
          HtmlItem item = ElementItem(element, std::move(*url));
          // A refresh that only reloads the page has an empty URL: it counts as a refresh but not
          // as a link. The link is copied before the item is moved from.
          if (!item.value.empty()) facts.links.push_back(item);
          facts.refreshes.push_back(std::move(item));
        }
      }
      if (const GumboAttribute* name = Attribute(element, "name");
          name != nullptr && EqualsNoCase(name->value, "keywords")) {
        facts.keywords_metas.push_back(ElementItem(element, TagText(element)));
      }
      break;
    }
    case GUMBO_TAG_LINK:
      // rel is a list of words, so "alternate stylesheet" counts too.
      if (const GumboAttribute* rel = Attribute(element, "rel");
          rel != nullptr && HasToken(rel->value, "stylesheet")) {
        const GumboAttribute* href = Attribute(element, "href");
        facts.stylesheets.push_back(
            ElementItem(element, href != nullptr ? href->value : ""));
      }
      break;
    case GUMBO_TAG_STYLE:
      // A <style> block has no address; its empty value is the same as that of a stylesheet link
      // without href.
      facts.stylesheets.push_back(ElementItem(element, ""));
      break;
    case GUMBO_TAG_BASE:
      if (const GumboAttribute* href = Attribute(element, "href")) {
        facts.bases.push_back(AttributeItem(*href));
      }
      break;
    case GUMBO_TAG_SCRIPT: {
      const GumboAttribute* src = Attribute(element, "src");
      facts.scripts.push_back(
          ElementItem(element, src != nullptr ? src->value : ""));
      break;
    }
    case GUMBO_TAG_MAP:
      // A map may be called by its name or by its id, so both are kept; the id is in anchors as
      // well, from the loop above.
      for (const char* name : {"name", "id"}) {
        if (const GumboAttribute* attribute = Attribute(element, name)) {
          facts.map_names.push_back(AttributeItem(*attribute));
        }
      }
      break;
    case GUMBO_TAG_TITLE:
      facts.titles.push_back(ElementItem(element, TagText(element)));
      break;
    case GUMBO_TAG_HEAD:
      // Only the first head is kept, so a later one cannot move its place.
      if (!facts.head) facts.head = ElementItem(element, "");
      break;
    case GUMBO_TAG_BODY:
      if (!facts.body) {
        HtmlTag tag{element.start_pos.line,
                    positions_.Offset(element.start_pos.offset), {}};
        const char* tag_begin = element.original_tag.data;
        const char* tag_end = tag_begin + element.original_tag.length;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
          const auto& attribute =
              *static_cast<const GumboAttribute*>(element.attributes.data[i]);
          // A later <body> tag adds its attributes to the one element; only
          // those written in the first tag are its own.
          const char* name = attribute.original_name.data;
          // Both pointers lead into the same parsed text, so comparing them tells which tag an
          // attribute was written in. With the first tag at bytes 100 to 120, a name at 106 is
          // kept and one at 900 is dropped.
          if (name < tag_begin || name >= tag_end) continue;
          tag.attributes.emplace_back(attribute.name, attribute.value);
        }
        facts.body = std::move(tag);
      }
      break;
    default:
      break;
  }
}

// The parser makes many small allocations for every page, and freeing its
// tree visits every node again: together they cost about as much as the
// parse itself. An arena hands out memory by moving a pointer and drops a
// whole tree at once.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(std::size_t size) {
    // Rounds up to a multiple of kAlign, so the next piece starts aligned too: with an alignment
    // of 16, a size of 20 becomes 32 and 16 stays 16.
    size = (size + kAlign - 1) / kAlign * kAlign;
    // used_ counts within the last block only. When a request does not fit there, the tail of that
    // block stays unused until Clear.
    if (blocks_.empty() || used_ + size > blocks_.back().size) {
      // A request larger than the usual block gets a block of just its own size. Either size
      // divides by kAlign, so the division below loses nothing.
      const std::size_t block_size = std::max(kBlockSize, size);
      blocks_.push_back(
          {std::make_unique_for_overwrite<Unit[]>(block_size / kAlign),
           block_size});
      used_ = 0;
    }
    void* memory = reinterpret_cast<char*>(blocks_.back().data.get()) + used_;
    used_ += size;
    return memory;
  }

  // Frees everything handed out; keeps the first block for the next page.
  void Clear() {
    // Allocate fills the last block, so once the first is the only one left, used_ must return to
    // 0 along with it. Each pointer handed out before is invalid from here on.
    if (blocks_.size() > 1) blocks_.resize(1);
    used_ = 0;
  }

  static void* AllocateFor(void* arena, std::size_t size) {
    return static_cast<Arena*>(arena)->Allocate(size);
  }
  // Does nothing, because a single piece cannot be given back; a buffer the parser has outgrown
  // keeps its space until Clear.
  static void FreeFor(void*, void*) {}

 private:
  // What malloc guarantees, which the parser relies on.
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // The alignment of the unit makes each block start on a kAlign boundary, on which the rounding
  // in Allocate relies.
  struct alignas(kAlign) Unit {
    char bytes[kAlign];
  };

  struct Block {
    std::unique_ptr<Unit[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  std::size_t used_ = 0;
};

// Clears the arena when a scan ends, however it ends.
class ArenaScope {
 public:
  explicit ArenaScope(Arena& arena) : arena_(arena) {}
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
  ~ArenaScope() { arena_.Clear(); }

 private:
  Arena& arena_;
};

// The one place the parser is called. The tree lives in `arena` and goes
// with it: no gumbo_destroy_output.
const GumboOutput* Parse(std::string_view text, Arena& arena) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::AllocateFor;
  options.deallocator = &Arena::FreeFor;
  // Gumbo passes this back as the first argument of both functions above.
  options.userdata = &arena;
  options.max_errors = 0;  // parse errors are not reported; keep none
  return gumbo_parse_with_options(&options, text.data(), text.size());
}

}  // namespace

// Parses and drops the tree without gathering anything. It does not test the parse bound, unlike
// ScanHtml.
void ParseOnly(std::string_view text) {
  thread_local Arena arena;
  const ArenaScope scope(arena);
  Parse(text, arena);
}

HtmlFacts ScanHtml(std::string_view text, ScanInput input, ScanFor scan_for) {
  // Declared ahead of the parse because text, and through it the tree's pointers, may lead into it
  // until the scan ends.
  FilteredMarkup filtered;
  if (std::optional<PastParseBound> past =
          FilterWithinParseBound(text, filtered)) {
    // Past the bound only unparsed is set. The other lists are empty because nothing was read, so
    // a caller must look at unparsed before it takes them to mean a page without links.
    HtmlFacts facts;
    facts.unparsed =
        HtmlItem{past->line, past->offset, std::move(past->message)};
    return facts;
  }
  if (input == ScanInput::kMarkupOnly) text = filtered.text;
  // Must be built from the very text that is parsed below, with the filter's result only when that
  // text is the filtered one; otherwise the offsets would point to the wrong bytes.
  const ParsedText positions{
      text, input == ScanInput::kMarkupOnly ? &filtered : nullptr};
  // One arena for each thread, so scans on several threads need no lock and the first block is
  // reused from page to page. A second scan must not start on this thread before the first ends,
  // since its scope would clear the tree still in use.
  thread_local Arena arena;
  const ArenaScope scope(arena);
  const GumboOutput* output = Parse(text, arena);
  HtmlFacts facts;
  Gatherer gatherer(positions, facts);
  // What a reader meets comes from the same one walk of the tree.
  if (scan_for == ScanFor::kLinksAndReader) {
    GatherReaderFacts(
        *output->document, positions, facts.reader,
        [&gatherer](const GumboElement& element) { gatherer.Gather(element); });
    return facts;
  }
  // Depth first, in text order, without recursion: hand-written pages may
  // nest deeply.
  std::vector<const GumboNode*> pending{output->document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    // The document keeps its children in another member of the node's union than elements do, so
    // the type must be tested before either is read.
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT ||
               node->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& element = node->v.element;
      // An element that fails this test adds no facts itself, but its children are still walked.
      if (IsWrittenElement(*node)) gatherer.Gather(element);
      children = &element.children;
    }
    // Text, comments and the like have no children to add.
    if (children == nullptr) continue;
    // Pushed from last to first, so the first child is popped next: A, B, C go on as C, B, A. The
    // unsigned index runs from length down to 1, because a test for i >= 0 would not end.
    for (unsigned i = children->length; i > 0; --i) {
      pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return facts;
}

}  // namespace check
