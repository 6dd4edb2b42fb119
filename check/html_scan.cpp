#include "check/html_scan.h"

#include <gumbo.h>

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "check/markup_filter.h"
#include "check/parse_bound.h"

namespace check {
namespace {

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
    start = end + 1;
  }
  return false;
}

// The label after "charset=" in a content type ("text/html; charset=utf-8").
std::string CharsetOfContentType(std::string_view content) {
  for (std::size_t i = 0; i + 8 <= content.size(); ++i) {
    if (::strncasecmp(content.data() + i, "charset=", 8) == 0) {
      std::string_view rest = content.substr(i + 8);
      const std::size_t end = rest.find_first_of("; \t\"'");
      return std::string(rest.substr(0, end));
    }
  }
  return {};
}

std::string TagText(const GumboElement& element) {
  return std::string(element.original_tag.data, element.original_tag.length);
}

// Positions in the parsed text, told as positions in the scanned one.
class Positions {
 public:
  explicit Positions(const FilteredMarkup* filtered) : filtered_(filtered) {}
  std::size_t Offset(std::size_t parsed) const {
    return filtered_ != nullptr ? filtered_->OriginalOffset(parsed) : parsed;
  }

 private:
  const FilteredMarkup* filtered_;
};

class Gatherer {
 public:
  Gatherer(const Positions& positions, HtmlFacts& facts)
      : positions_(positions), facts_(facts) {}

  void Gather(const GumboElement& element);

 private:
  HtmlItem ElementItem(const GumboElement& element, std::string value) const {
    return {element.start_pos.line, positions_.Offset(element.start_pos.offset),
            std::move(value)};
  }

  HtmlItem AttributeItem(const GumboAttribute& attribute) const {
    return {attribute.name_start.line,
            positions_.Offset(attribute.name_start.offset), attribute.value};
  }

  const Positions& positions_;
  HtmlFacts& facts_;
};

void Gatherer::Gather(const GumboElement& element) {
  HtmlFacts& facts = facts_;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto& attribute =
        *static_cast<const GumboAttribute*>(element.attributes.data[i]);
    if (EqualsNoCase(attribute.name, "href") ||
        EqualsNoCase(attribute.name, "src")) {
      facts.links.push_back(AttributeItem(attribute));
    } else if (EqualsNoCase(attribute.name, "id") ||
               (element.tag == GUMBO_TAG_A &&
                EqualsNoCase(attribute.name, "name"))) {
      facts.anchors.push_back(AttributeItem(attribute));
    }
  }
  switch (element.tag) {
    case GUMBO_TAG_META: {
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
      if (const GumboAttribute* name = Attribute(element, "name");
          name != nullptr && EqualsNoCase(name->value, "keywords")) {
        facts.keywords_metas.push_back(ElementItem(element, TagText(element)));
      }
      break;
    }
    case GUMBO_TAG_LINK:
      if (const GumboAttribute* rel = Attribute(element, "rel");
          rel != nullptr && HasToken(rel->value, "stylesheet")) {
        const GumboAttribute* href = Attribute(element, "href");
        facts.stylesheets.push_back(
            ElementItem(element, href != nullptr ? href->value : ""));
      }
      break;
    case GUMBO_TAG_STYLE:
      facts.stylesheets.push_back(ElementItem(element, ""));
      break;
    case GUMBO_TAG_SCRIPT: {
      const GumboAttribute* src = Attribute(element, "src");
      facts.scripts.push_back(
          ElementItem(element, src != nullptr ? src->value : ""));
      break;
    }
    case GUMBO_TAG_TITLE:
      facts.titles.push_back(ElementItem(element, TagText(element)));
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
    size = (size + kAlign - 1) / kAlign * kAlign;
    if (blocks_.empty() || used_ + size > blocks_.back().size) {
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
    if (blocks_.size() > 1) blocks_.resize(1);
    used_ = 0;
  }

  static void* AllocateFor(void* arena, std::size_t size) {
    return static_cast<Arena*>(arena)->Allocate(size);
  }
  static void FreeFor(void*, void*) {}

 private:
  // What malloc guarantees, which the parser relies on.
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlockSize = 256 * 1024;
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

}  // namespace

HtmlFacts ScanHtml(std::string_view text, ScanInput input) {
  FilteredMarkup filtered;
  if (input == ScanInput::kMarkupOnly) {
    filtered = FilterMarkup(text);
    text = filtered.text;
  }
  const Positions positions(input == ScanInput::kMarkupOnly ? &filtered
                                                            : nullptr);
  if (std::optional<PastParseBound> past = FindPastParseBound(text)) {
    HtmlFacts facts;
    facts.unparsed = HtmlItem{past->line, positions.Offset(past->offset),
                              std::move(past->message)};
    return facts;
  }
  thread_local Arena arena;
  const ArenaScope scope(arena);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::AllocateFor;
  options.deallocator = &Arena::FreeFor;
  options.userdata = &arena;
  options.max_errors = 0;  // parse errors are not reported; keep none
  // The tree lives in the arena and goes with it: no gumbo_destroy_output.
  const GumboOutput* output =
      gumbo_parse_with_options(&options, text.data(), text.size());
  HtmlFacts facts;
  Gatherer gatherer(positions, facts);
  // Depth first, in text order, without recursion: hand-written pages may
  // nest deeply.
  std::vector<const GumboNode*> pending{output->document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT ||
               node->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& element = node->v.element;
      // Elements the parser put in by themselves have no tag in the text;
      // the copies it makes of formatting elements have their original's.
      constexpr unsigned kCopy =
          GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
          GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
      if (element.original_tag.length > 0 &&
          (node->parse_flags & kCopy) == 0) {
        gatherer.Gather(element);
      }
      children = &element.children;
    }
    if (children == nullptr) continue;
    for (unsigned i = children->length; i > 0; --i) {
      pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return facts;
}

}  // namespace check
