/*
 * Walks a gumbo parse tree once and records in a ReaderFacts what a reader meets there, from
 * missing names and repeated ids to plain http loads and text that swallows the page's end.
 * GatherReaderFacts runs a ReaderGatherer, whose Walk first finds where the body ends and then
 * visits the nodes in tree order. On the way, EnterElement and Leave keep count of the open inert,
 * hidden and label elements and a stack of open links, which the gathering methods consult. Links
 * are judged after the walk, because a later copy of one may still name it. Positions are worked
 * out in the parsed text and pass through ParsedText::Offset before they are stored.
 */
#include "check/reader_scan.h"

#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/html_chars.h"
#include "check/srcset.h"

namespace check {
namespace {

// The copies the parser makes of a formatting element it reopens carry
// their original's tag.
constexpr unsigned kCopy = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
                           GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;

// Sizes are compared first, so strncasecmp stays within both views, which need not end in a NUL.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The result points into the same bytes as `text`; text of nothing but spaces gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsHtmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

const GumboAttribute* Attribute(const GumboElement& element, const char* name) {
  return gumbo_get_attribute(&element.attributes, name);
}

// A missing attribute matches nothing, not even an empty `value`.
bool AttributeIs(const GumboElement& element, const char* name,
                 std::string_view value) {
  const GumboAttribute* attribute = Attribute(element, name);
  return attribute != nullptr && EqualsNoCase(Trimmed(attribute->value), value);
}

bool IsHtml(const GumboElement& element, GumboTag tag) {
  return element.tag == tag && element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool IsHttp(std::string_view url) {
  // Leading spaces and control bytes do not count as part of the URL. Without the cast, a byte
  // above 0x7F would be negative where char is signed and would be dropped as well.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') {
    url.remove_prefix(1);
  }
  // The colon is part of the match, so a URL with the https scheme fails at its fifth character.
  return url.size() >= 5 && EqualsNoCase(url.substr(0, 5), "http:");
}

// An element's start tag as written. The parser counts an empty end tag
// "</>" just before it, which makes no token of its own, into it.
GumboStringPiece WrittenTag(const GumboElement& element) {
  GumboStringPiece tag = element.original_tag;
  // Loops because several empty end tags may stand in a row: two of them move the start on by six
  // bytes.
  while (std::string_view(tag.data, tag.length).starts_with("</>")) {
    tag.data += 3;
    tag.length -= 3;
  }
  return tag;
}

// The element's name in lower case, as written for one the parser does
// not know.
std::string TagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    return gumbo_normalized_tagname(element.tag);
  }
  GumboStringPiece tag = WrittenTag(element);
  // Narrows the piece to the name in place; `tag` is a local copy, so the element keeps its own.
  gumbo_tag_from_original_text(&tag);
  std::string name;
  for (std::size_t i = 0; i < tag.length; ++i) {
    const char c = tag.data[i];
    if (IsHtmlSpace(c) || c == '/' || c == '>') break;
    // Folds ASCII letters alone, whatever the locale, so the bytes of a non-ASCII name stay as
    // they are.
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name;
}

// Elements whose text is not markup: the text runs to their end tag, or,
// without one, to the end of the page.
bool HoldsRawText(const GumboElement& element) {
  // In svg or math, elements of these names hold ordinary markup, so they do not count.
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// Elements that show nothing where they stand, wherever a browser puts
// them.
bool ShowsNothing(const GumboElement& element) {
  switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
      return true;
    default:
      return false;
  }
}

// Whether a comment's text, as written from its "<", is closed.
bool IsClosedComment(std::string_view comment) {
  // Without the two dashes it is markup the parser treats as a comment, such as a processing
  // instruction, and the first ">" ends that.
  if (!comment.starts_with("<!--")) return comment.ends_with('>');
  // The two short forms are complete comments by the HTML rules. The bound of 7 is the length of
  // an opening and a closing with nothing between; it turns down "<!--!>", six bytes whose dashes
  // are those of the opening.
  return comment == "<!-->" || comment == "<!--->" ||
         (comment.size() >= 7 &&
          (comment.ends_with("-->") || comment.ends_with("--!>")));
}

// The attributes the checks look at on every element, found in one pass
// over its attributes (the parser gives their names in lower case).
struct Attributes {
  // Keeps pointers into the element's own attributes, so the result must not outlive the parse
  // tree.
  explicit Attributes(const GumboElement& element) {
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute =
          *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const std::string_view name = attribute.name;
      const std::string_view value = attribute.value;
      if (name == "id") {
        id = &attribute;
      } else if (name == "name") {
        // The local `name` hides the member, hence `this`.
        this->name = &attribute;
      } else if (name == "href") {
        href = &attribute;
      } else if (name == "src") {
        src = &attribute;
      } else if (name == "alt") {
        alt = &attribute;
      } else if (name == "type") {
        type = &attribute;
      } else if (name == "hidden") {
        hidden = true;
      } else if (name == "aria-hidden") {
        // Keeps what was found before: aria-hidden="false" does not undo a `hidden` attribute,
        // whichever comes first.
        hidden = hidden || EqualsNoCase(Trimmed(value), "true");
      } else if (name == "aria-label" || name == "aria-labelledby" ||
                 name == "title") {
        // One non-blank attribute is enough, and a blank title after a good aria-label does not
        // take the name away. The ids in aria-labelledby are not looked up.
        own_name = own_name || !Trimmed(value).empty();
      } else if (name == "role") {
        presentational = EqualsNoCase(Trimmed(value), "presentation") ||
                         EqualsNoCase(Trimmed(value), "none");
      } else if (name == "placeholder") {
        placeholder = !Trimmed(value).empty();
      }
    }
  }

  // Null means the attribute is absent, while an empty one still gives a pointer. That is how an
  // empty alt, which marks a decorative image, is told from a missing one.
  const GumboAttribute* id = nullptr;
  const GumboAttribute* name = nullptr;
  const GumboAttribute* href = nullptr;
  const GumboAttribute* src = nullptr;
  const GumboAttribute* alt = nullptr;
  const GumboAttribute* type = nullptr;
  bool hidden = false;  // hidden, or aria-hidden="true"
  // A name of its own, however a screen reader takes it: a non-blank
  // aria-label, aria-labelledby or title.
  bool own_name = false;
  bool presentational = false;  // role="presentation" or "none"
  bool placeholder = false;
};

// The build's end of a page's body: a comment or a raw text element that
// holds it is cut there.
constexpr std::string_view kBodyEnd = "</body>";

// Made for a single Walk: links_to_name_ and body_end_ are not reset afterwards. It holds
// references to the parsed text, the facts and the callback, which must all outlive it.
class ReaderGatherer {
 public:
  ReaderGatherer(const ParsedText& parsed, ReaderFacts& facts,
                 const std::function<void(const GumboElement&)>& each_written)
      : parsed_(parsed), facts_(facts), each_written_(each_written) {}

  void Walk(const GumboNode& document);

 private:
  // What an element opened, undone when the walk leaves it.
  enum Opened : std::uint8_t {
    // Separate bits, as one element can open several states: a hidden label gives 2 | 4 = 6.
    kInert = 1,
    kHidden = 2,
    kLabel = 4,
    kLink = 8,
  };
  // A node waiting on the walk's stack. An element gets two steps, one to enter it and one to
  // leave it; `opened` has a meaning in the second alone.
  struct Step {
    const GumboNode* node;
    bool leaving;
    std::uint8_t opened;
  };

  void FindBodyEnd(const GumboNode& document);
  std::uint8_t EnterElement(const GumboNode& node);
  void Leave(std::uint8_t opened);
  void GatherHtml(const GumboElement& element);
  void GatherNames(const GumboNode& node, const Attributes& attributes,
                   bool hidden);
  void GatherLoads(const GumboNode& node);
  void GatherSwallower(const GumboElement& element);
  void GatherComment(const GumboNode& node);
  void GatherText(const GumboNode& node);
  void GatherFostered(const GumboNode& table);
  void NoteAfterEnd(unsigned line, std::size_t parsed_offset, std::string what);
  // The line and offset of the first shown byte of [from, to) in the
  // parsed text, not space, NUL or in a tag, of a node that starts at
  // `start` on `line`.
  std::optional<std::pair<unsigned, std::size_t>> FirstShown(
      std::size_t start, unsigned line, std::size_t from, std::size_t to) const;
  // Names the innermost open link, and does nothing outside a link.
  void NameOpenLink() {
    if (!links_.empty()) links_to_name_[links_.back()].named = true;
  }

  // Where an element's tag starts in the parsed text: where its tag as
  // written does, which an empty "</>" before it does not move.
  std::size_t StartOf(const GumboElement& element) const {
    // An element the parser supplied has no tag as written, so its recorded position has to do.
    if (element.original_tag.length == 0) return element.start_pos.offset;
    // This pointer difference holds only if the tree was parsed from the very buffer that
    // parsed_.text views.
    return static_cast<std::size_t>(WrittenTag(element).data -
                                    parsed_.text.data());
  }

  HtmlItem ElementItem(const GumboElement& element, std::string value) const {
    return {element.start_pos.line, parsed_.Offset(StartOf(element)),
            std::move(value)};
  }
  // Points at the attribute's name rather than at the tag, so a finding in a tag of several lines
  // gets the attribute's line.
  HtmlItem AttributeItem(const GumboAttribute& attribute) const {
    return {attribute.name_start.line,
            parsed_.Offset(attribute.name_start.offset), attribute.value};
  }

  const ParsedText& parsed_;
  ReaderFacts& facts_;
  const std::function<void(const GumboElement&)>& each_written_;
  // These are counts rather than flags because such elements nest: leaving an inner one must not
  // end the outer one's effect.
  int inert_ = 0;   // inside <template> or <noscript>
  int hidden_ = 0;  // inside an element hidden from screen readers
  int labels_ = 0;  // inside a <label>
  // Every <a href> written without a name of its own, and whether
  // something in it or in a copy of it gives one. A copy shares its
  // original's tag as written.
  struct Link {
    // The address of the tag in the parsed text, compared as an identity and not read as a string.
    const char* tag;
    const GumboAttribute* href;
    bool named = false;
  };
  std::vector<Link> links_to_name_;
  // Indexes into links_to_name_ rather than pointers, which would dangle when that vector grows.
  // Entries are not removed during the walk, so an index stays good.
  std::vector<std::size_t> links_;  // the open ones, innermost last
  // Where the parsed text writes the end of the body (</body> or </html>);
  // npos: it does not.
  std::size_t body_end_ = std::string::npos;
};

// Uses its own stack instead of recursion, so deeply nested markup cannot exhaust the call stack.
void ReaderGatherer::Walk(const GumboNode& document) {
  FindBodyEnd(document);
  std::vector<Step> pending{{&document, false, 0}};
  while (!pending.empty()) {
    // Copied, since pop_back ends the life of the element on the stack.
    const Step step = pending.back();
    pending.pop_back();
    if (step.leaving) {
      Leave(step.opened);
      continue;
    }
    const GumboNode& node = *step.node;
    const GumboVector* children = nullptr;
    switch (node.type) {
      case GUMBO_NODE_DOCUMENT:
        children = &node.v.document.children;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        // The leaving step goes on before the children and so comes off after all of them, which
        // makes Leave undo the state at the right moment.
        pending.push_back({&node, true, EnterElement(node)});
        children = &node.v.element.children;
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
        GatherText(node);
        break;
      case GUMBO_NODE_COMMENT:
        GatherComment(node);
        break;
      // White space gives a link no name, so a link holding nothing else stays unnamed.
      case GUMBO_NODE_WHITESPACE:
        break;
    }
    if (children == nullptr) continue;
    // Pushed last to first, so that they come off first to last: a, b, c go on as c, b, a. Tree
    // order matters because EnterElement looks for a copy's original among the links already seen.
    for (unsigned i = children->length; i > 0; --i) {
      pending.push_back(
          {static_cast<const GumboNode*>(children->data[i - 1]), false, 0});
    }
  }
  for (const Link& link : links_to_name_) {
    if (!link.named) facts_.unnamed_links.push_back(AttributeItem(*link.href));
  }
}

// Has to run before the walk, as EnterElement and GatherText compare positions with body_end_. It
// looks at the document's first element child and stops there.
void ReaderGatherer::FindBodyEnd(const GumboNode& document) {
  for (unsigned i = 0; i < document.v.document.children.length; ++i) {
    const auto& html =
        *static_cast<const GumboNode*>(document.v.document.children.data[i]);
    if (html.type != GUMBO_NODE_ELEMENT) continue;
    const auto end_of = [&](const GumboElement& element) {
      if (element.original_end_tag.length == 0) return;
      // The earlier end tag wins: with the body closed at 900 and html at 910 the result is 900.
      // Starting from npos lets the first one found replace it.
      body_end_ = std::min<std::size_t>(body_end_, element.end_pos.offset);
    };
    end_of(html.v.element);
    const GumboVector& children = html.v.element.children;
    for (unsigned j = 0; j < children.length; ++j) {
      const auto& child = *static_cast<const GumboNode*>(children.data[j]);
      if (child.type == GUMBO_NODE_ELEMENT &&
          child.v.element.tag == GUMBO_TAG_BODY) {
        end_of(child.v.element);
      }
    }
    // An html element the parser supplied is not recorded, which leaves facts_.html empty.
    if (IsWrittenElement(html)) GatherHtml(html.v.element);
    return;
  }
}

void ReaderGatherer::GatherHtml(const GumboElement& element) {
  ReaderFacts::Html html{
      element.start_pos.line, parsed_.Offset(StartOf(element)), {}};
  // Presence decides, not content: an empty lang still wins over a filled xml:lang.
  for (const char* name : {"lang", "xml:lang"}) {
    if (const GumboAttribute* lang = Attribute(element, name)) {
      html.lang = lang->value;
      break;
    }
  }
  facts_.html = std::move(html);
}

// Gathers from the element while the counters still describe its ancestors, and raises them for
// its content afterwards. The returned bits must reach Leave once the content is done, or the
// counts stay too high.
std::uint8_t ReaderGatherer::EnterElement(const GumboNode& node) {
  const GumboElement& element = node.v.element;
  const bool written = IsWrittenElement(node);
  const Attributes attributes(element);
  // Elements that show nothing may follow the end of the body without being noted, and so may
  // those the parser inserted by itself.
  if (written && body_end_ != std::string::npos &&
      StartOf(element) > body_end_ && !ShowsNothing(element) &&
      (node.parse_flags & GUMBO_INSERTION_BY_PARSER) == 0) {
    NoteAfterEnd(element.start_pos.line, StartOf(element), TagName(element));
  }
  // Stands before the inert test, so the callback and the swallower check also see elements inside
  // a template or noscript.
  if (written) {
    each_written_(element);
    GatherSwallower(element);
  }
  // A template's own tag passes this test, since inert_ is raised further down: its id is
  // gathered, but what it contains is not.
  if (inert_ == 0) {
    if (written) GatherLoads(node);
    // Copies go in too, because something in one may name the open link; GatherNames itself leaves
    // their ids out.
    GatherNames(node, attributes, attributes.hidden || hidden_ > 0);
    if (IsHtml(element, GUMBO_TAG_TABLE)) GatherFostered(node);
  }
  std::uint8_t opened = 0;
  if (node.type == GUMBO_NODE_TEMPLATE || IsHtml(element, GUMBO_TAG_NOSCRIPT)) {
    opened |= kInert;
    ++inert_;
  }
  if (attributes.hidden) {
    opened |= kHidden;
    ++hidden_;
  }
  if (IsHtml(element, GUMBO_TAG_LABEL)) {
    opened |= kLabel;
    ++labels_;
  }
  // The counters already include this element, so a link that is itself hidden is left out along
  // with those in a hidden parent.
  if (inert_ == 0 && hidden_ == 0 && IsHtml(element, GUMBO_TAG_A) &&
      attributes.href != nullptr && !attributes.own_name) {
    if (written) {
      // The size before the push is the index that the new entry gets on the next line.
      links_.push_back(links_to_name_.size());
      links_to_name_.push_back({element.original_tag.data, attributes.href});
      opened |= kLink;
    } else {
      // A copy, made after its original: the last link of that tag.
      const auto original =
          std::find_if(links_to_name_.rbegin(), links_to_name_.rend(),
                       [&](const Link& link) {
                         return link.tag == element.original_tag.data;
                       });
      // An original that was not recorded, for instance because it has a name of its own, leaves
      // the copy without an entry, and nothing is opened.
      if (original != links_to_name_.rend()) {
        // Turns the reverse iterator into an index: of three links, a match on the last gives 3 -
        // 0 - 1 = 2.
        links_.push_back(links_to_name_.rend() - original - 1);
        opened |= kLink;
      }
    }
  }
  return opened;
}

void ReaderGatherer::Leave(std::uint8_t opened) {
  if (opened & kInert) --inert_;
  if (opened & kHidden) --hidden_;
  if (opened & kLabel) --labels_;
  // The last entry is the right one because elements are left in the reverse of the order they
  // were entered.
  if (opened & kLink) links_.pop_back();
}

// Ids, labels, and the names a screen reader reads out: of images, links
// and form controls.
void ReaderGatherer::GatherNames(const GumboNode& node,
                                 const Attributes& attributes, bool hidden) {
  const GumboElement& element = node.v.element;
  const bool written = IsWrittenElement(node);
  const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
  if (written) {
    // The name of an a element is a link target just as an id is. Both are stored with the same
    // element offset, so an element with equal id and name can be told from two elements sharing
    // an id.
    for (const GumboAttribute* id :
         {attributes.id,
          element.tag == GUMBO_TAG_A && html ? attributes.name : nullptr}) {
      if (id != nullptr && id->value[0] != '\0') {
        facts_.ids.push_back(
            {AttributeItem(*id), parsed_.Offset(StartOf(element))});
      }
    }
  }
  // Comes before the namespace test, so an svg with an aria-label names the link around it.
  if (attributes.own_name) NameOpenLink();
  if (!html) return;
  if (element.tag == GUMBO_TAG_LABEL && written) {
    if (const GumboAttribute* target = Attribute(element, "for")) {
      facts_.label_targets.push_back(target->value);
    }
  }
  // An input without a type is a text field in HTML, so it counts as a control below.
  const std::string_view type = attributes.type != nullptr
                                    ? Trimmed(attributes.type->value)
                                    : std::string_view("text");
  const bool image_input =
      element.tag == GUMBO_TAG_INPUT && EqualsNoCase(type, "image");
  const bool image =
      element.tag == GUMBO_TAG_IMG || image_input ||
      (element.tag == GUMBO_TAG_AREA && attributes.href != nullptr);
  if (image) {
    // Any alt keeps the image out of images_without_alt, but a blank one does not name the link: a
    // link holding just such an image stays unnamed.
    if (attributes.alt != nullptr) {
      if (!Trimmed(attributes.alt->value).empty()) NameOpenLink();
    } else if (!hidden && !attributes.presentational && !attributes.own_name) {
      if (written) {
        const GumboAttribute* src =
            element.tag == GUMBO_TAG_AREA ? attributes.href : attributes.src;
        facts_.images_without_alt.push_back(
            ElementItem(element, src != nullptr ? src->value : ""));
      }
      // The image's own finding tells the link's fault too.
      NameOpenLink();
    }
  }
  // Comes after the images because a copy or hidden content can still affect the open link above,
  // while controls are recorded from visible, written elements.
  if (hidden || !written) return;
  const bool control =
      (element.tag == GUMBO_TAG_INPUT && !image_input &&
       !EqualsNoCase(type, "hidden") && !EqualsNoCase(type, "submit") &&
       !EqualsNoCase(type, "reset") && !EqualsNoCase(type, "button")) ||
      element.tag == GUMBO_TAG_SELECT || element.tag == GUMBO_TAG_TEXTAREA;
  // Only a label around the control can be seen here. One that points to it with `for` may come
  // later in the text, so the control is stored with its id to be matched against label_targets
  // afterwards.
  if (!control || labels_ > 0 || attributes.own_name) return;
  // Attribute by attribute, as written: "<input type="text" name="q">".
  std::string shown = "<" + TagName(element);
  // Type comes before name whatever the order in the tag, and a missing one is left out.
  for (const GumboAttribute* attribute : {attributes.type, attributes.name}) {
    if (attribute == nullptr) continue;
    shown.append(1, ' ').append(attribute->name).append("=\"");
    shown.append(attribute->value).append(1, '"');
  }
  shown += ">";
  facts_.unnamed_controls.push_back(
      {ElementItem(element, std::move(shown)),
       attributes.id != nullptr ? attributes.id->value : "",
       attributes.placeholder});
}

void ReaderGatherer::GatherLoads(const GumboNode& node) {
  const GumboElement& element = node.v.element;
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
  using Load = ReaderFacts::Load;
  const auto url = [&](const char* name, Load load) {
    const GumboAttribute* attribute = Attribute(element, name);
    if (attribute != nullptr && IsHttp(attribute->value)) {
      facts_.http_loads.push_back({AttributeItem(*attribute), load});
    }
  };
  // Two http candidates in one srcset give two loads, both at the position of the attribute.
  const auto srcset = [&](Load load) {
    const GumboAttribute* attribute = Attribute(element, "srcset");
    if (attribute == nullptr) return;
    for (const std::string_view candidate : SrcsetUrls(attribute->value)) {
      if (!IsHttp(candidate)) continue;
      HtmlItem item = AttributeItem(*attribute);
      item.value = candidate;
      facts_.http_loads.push_back({std::move(item), load});
    }
  };
  switch (element.tag) {
    case GUMBO_TAG_LINK: {
      const GumboAttribute* rel = Attribute(element, "rel");
      if (rel == nullptr) break;
      // "stylesheet" among the rel's words.
      std::string_view words = rel->value;
      // For "alternate stylesheet" the first round takes nine characters, finds no match and drops
      // them; the second skips the space and matches.
      while (!words.empty()) {
        const std::size_t start = words.find_first_not_of(" \t\n\r\f");
        if (start == std::string_view::npos) break;
        words.remove_prefix(start);
        // The last word has no space after it, so the npos is cut to the size, which keeps
        // remove_prefix in range.
        const std::size_t end =
            std::min(words.find_first_of(" \t\n\r\f"), words.size());
        if (EqualsNoCase(words.substr(0, end), "stylesheet")) {
          url("href", Load::kStylesheet);
          break;
        }
        words.remove_prefix(end);
      }
      break;
    }
    case GUMBO_TAG_SCRIPT:
      url("src", Load::kScript);
      break;
    case GUMBO_TAG_IMG:
      url("src", Load::kImage);
      srcset(Load::kImage);
      break;
    case GUMBO_TAG_SOURCE:
      // Counts directly inside a picture alone; in audio or video a source names media, not an
      // image. Comparing by name works whether or not the parser knows the tag.
      if (node.parent != nullptr && node.parent->type == GUMBO_NODE_ELEMENT &&
          TagName(node.parent->v.element) == "picture") {
        srcset(Load::kImage);
      }
      break;
    case GUMBO_TAG_INPUT:
      if (AttributeIs(element, "type", "image")) url("src", Load::kImage);
      url("formaction", Load::kForm);
      break;
    case GUMBO_TAG_BUTTON:
      url("formaction", Load::kForm);
      break;
    case GUMBO_TAG_IFRAME:
      url("src", Load::kFrame);
      break;
    case GUMBO_TAG_FORM:
      url("action", Load::kForm);
      break;
    default:
      break;
  }
}

void ReaderGatherer::GatherSwallower(const GumboElement& element) {
  if (!HoldsRawText(element)) return;
  const std::size_t start = StartOf(element);
  const bool closed = element.original_end_tag.length > 0;
  // The end position of a closed element is where its end tag starts.
  const std::size_t end = closed ? element.end_pos.offset : parsed_.text.size();
  // A properly closed element matters only if the build would find its end of the body inside it.
  if (closed && parsed_.text.substr(start, end - start).find(kBodyEnd) ==
                    std::string_view::npos) {
    return;
  }
  facts_.swallowers.push_back(
      {ElementItem(element, TagName(element)),
       closed ? parsed_.Offset(end) : std::string::npos});
}

void ReaderGatherer::GatherComment(const GumboNode& node) {
  const GumboText& comment = node.v.text;
  const std::string_view text(comment.original_text.data,
                              comment.original_text.length);
  // An unclosed comment runs to the end of the text, so one that stops earlier must be closed. The
  // text itself needs a look only when the comment reaches the end.
  const bool closed =
      comment.start_pos.offset + text.size() < parsed_.text.size() ||
      IsClosedComment(text);
  if (closed && text.find(kBodyEnd) == std::string_view::npos) return;
  // The stored end is one past the last byte: a comment of 20 bytes at 10 maps byte 29 and adds
  // one.
  facts_.swallowers.push_back(
      {{comment.start_pos.line, parsed_.Offset(comment.start_pos.offset),
        "comment"},
       closed ? parsed_.Offset(comment.start_pos.offset + text.size() - 1) + 1
              : std::string::npos});
}

void ReaderGatherer::GatherText(const GumboNode& node) {
  const GumboNode* parent = node.parent;
  const bool raw = parent != nullptr && parent->type == GUMBO_NODE_ELEMENT &&
                   (IsHtml(parent->v.element, GUMBO_TAG_SCRIPT) ||
                    IsHtml(parent->v.element, GUMBO_TAG_STYLE));
  // Any text node names the open link, except the code of a script or style, which is not read
  // out.
  if (!raw) NameOpenLink();
  if (body_end_ == std::string::npos) return;
  const GumboText& text = node.v.text;
  const std::size_t end = text.start_pos.offset + text.original_text.length;
  if (end <= body_end_) return;
  // The parser can join text from both sides of the end tag into one node. For a node over 80 to
  // 120 with the body ending at 100, the search starts at 100, and FirstShown skips the end tag
  // that stands there.
  if (const auto shown = FirstShown(
          text.start_pos.offset, text.start_pos.line,
          std::max<std::size_t>(text.start_pos.offset, body_end_), end)) {
    NoteAfterEnd(shown->first, shown->second, "text");
  }
}

// Content a table holds outside its cells is put before the table: the
// nodes just before it that come after its start in the text.
void ReaderGatherer::GatherFostered(const GumboNode& table) {
  // A document node keeps its children in another member of the union, so v.element must not be
  // read from it.
  if (table.parent == nullptr || table.parent->type == GUMBO_NODE_DOCUMENT) {
    return;
  }
  const GumboVector& siblings = table.parent->v.element.children;
  const std::size_t table_start = StartOf(table.v.element);
  std::optional<HtmlItem> first;
  // Goes backwards and overwrites `first` at each hit, so the earliest one remains. With siblings
  // starting at 10, 60 and 70 before a table that starts at 50, it takes 70, then 60, and stops at
  // 10.
  for (unsigned j = table.index_within_parent; j > 0; --j) {
    const auto& node = *static_cast<const GumboNode*>(siblings.data[j - 1]);
    if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& element = node.v.element;
      if (StartOf(element) <= table_start) break;
      if (IsWrittenElement(node))
        first = ElementItem(element, TagName(element));
    } else if (node.type == GUMBO_NODE_TEXT ||
               node.type == GUMBO_NODE_WHITESPACE ||
               node.type == GUMBO_NODE_COMMENT) {
      const GumboText& text = node.v.text;
      if (text.start_pos.offset <= table_start) break;
      // White space and comments show nothing, but content may lie before them, so the search goes
      // on.
      if (node.type != GUMBO_NODE_TEXT) continue;
      if (const auto shown = FirstShown(
              text.start_pos.offset, text.start_pos.line, text.start_pos.offset,
              text.start_pos.offset + text.original_text.length)) {
        first = HtmlItem{shown->first, parsed_.Offset(shown->second), "text"};
      }
    } else {
      break;
    }
  }
  if (first) facts_.fostered.push_back(std::move(*first));
}

void ReaderGatherer::NoteAfterEnd(unsigned line, std::size_t parsed_offset,
                                  std::string what) {
  const std::size_t offset = parsed_.Offset(parsed_offset);
  // Keeps the smallest offset, because the tree order of moved content need not be the order of
  // the text.
  if (facts_.after_end && facts_.after_end->offset <= offset) return;
  facts_.after_end = HtmlItem{line, offset, std::move(what)};
}

std::optional<std::pair<unsigned, std::size_t>> ReaderGatherer::FirstShown(
    std::size_t start, unsigned line, std::size_t from, std::size_t to) const {
  const std::string_view text = parsed_.text;
  to = std::min(to, text.size());
  // Counts the newlines before `from`, so that `line` is right when the search begins.
  for (std::size_t i = start; i < from && i < to; ++i) {
    if (text[i] == '\n') ++line;
  }
  bool in_tag = false;
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<' && i + 1 < to &&
               (text[i + 1] == '/' || text[i + 1] == '!')) {
      // An end tag the parser passed over: not shown.
      in_tag = true;
    } else if (!IsHtmlSpace(c) && c != '\0') {
      // A NUL is dropped by the parser, never shown.
      return std::pair{line, i};
    }
  }
  return std::nullopt;
}

}  // namespace

// Elements the parser supplied have no tag as written; copies have their original's, so the flags
// must be checked as well. The node must be an element or a template, as v.element is read.
bool IsWrittenElement(const GumboNode& node) {
  return node.v.element.original_tag.length > 0 &&
         (node.parse_flags & kCopy) == 0;
}

// `document` must be the tree's document node, and the tree must come from the text in `parsed`.
// Most facts are appended, so `facts` should start out empty.
void GatherReaderFacts(
    const GumboNode& document, const ParsedText& parsed, ReaderFacts& facts,
    const std::function<void(const GumboElement&)>& each_written) {
  ReaderGatherer(parsed, facts, each_written).Walk(document);
}

}  // namespace check
