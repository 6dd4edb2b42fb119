#ifndef TARNWELL_CHECK_HTML_SCAN_H_
#define TARNWELL_CHECK_HTML_SCAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/html_item.h"
#include "check/reader_facts.h"

namespace check {

// The start tag of an element as written, with its attributes.
struct HtmlTag {
  unsigned line = 0;
  std::size_t offset = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// What the checks need to know of one HTML text, each list in text order.
// Offsets let a caller keep the items of one stretch of the text, such as
// the part a built page keeps. Only elements written in the text count; an
// element the parser put in by itself (an implied <body>, or a copy of a
// formatting element such as <a> that it reopens) does not.
struct HtmlFacts {
  // Every URL of a URL attribute, decoded: href, src, background, poster,
  // cite, action, formaction, longdesc, the data of <object>, each
  // candidate of a srcset and the URL of a <meta> refresh.
  std::vector<HtmlItem> links;
  std::vector<HtmlItem> anchors;   // every id, and the name of every <a>
  std::vector<HtmlItem> charsets;  // <meta charset> or http-equiv: the label
  // <link rel="stylesheet">: its href; <style>: the empty text.
  std::vector<HtmlItem> stylesheets;
  std::vector<HtmlItem> scripts;   // <script>: its src, empty when inline
  // <meta name="keywords">, letter case free: the start tag as written.
  std::vector<HtmlItem> keywords_metas;
  std::vector<HtmlItem> titles;    // <title>: the start tag as written
  // <meta http-equiv="refresh">: the URL it goes to, empty when it reloads
  // the page itself.
  std::vector<HtmlItem> refreshes;
  std::vector<HtmlItem> usemaps;    // every usemap value ("#name")
  // The href of every <base href>, which is not among the links: the
  // others lead from it.
  std::vector<HtmlItem> bases;
  std::vector<HtmlItem> map_names;  // the name and id of every <map>
  std::optional<HtmlTag> body;     // the first <body> start tag
  std::optional<HtmlItem> head;    // the first <head> start tag
  // Set when the text is past a bound of the parser's work (parse_bound.h):
  // where, and why. It was not parsed then, and every list is empty.
  std::optional<HtmlItem> unparsed;
  // Gathered only when asked for (ScanFor).
  ReaderFacts reader = {};
};

// What the parser is given.
enum class ScanInput {
  // The text without the character data no fact comes from
  // (markup_filter.h): the same facts, in about half the time.
  kMarkupOnly,
  kWholeText,
};

// What is gathered besides the links, anchors and the head's facts.
enum class ScanFor {
  kLinks,
  kLinksAndReader,  // and what a reader meets (ReaderFacts)
};

// Parses `text` as an HTML5 parser does and gathers its facts, in time
// proportional to its size: a text past a bound of the parser's work is not
// parsed (HtmlFacts::unparsed). Bytes that are not UTF-8 are read as
// replacement characters; positions still count bytes. Never fails.
HtmlFacts ScanHtml(std::string_view text,
                   ScanInput input = ScanInput::kMarkupOnly,
                   ScanFor scan_for = ScanFor::kLinks);

// Parses `text` as ScanHtml parses it and gathers nothing: the parser's own
// cost, which the check's benchmark holds the check against.
void ParseOnly(std::string_view text);

}  // namespace check

#endif  // TARNWELL_CHECK_HTML_SCAN_H_
