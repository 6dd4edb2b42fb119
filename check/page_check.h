#ifndef TARNWELL_CHECK_PAGE_CHECK_H_
#define TARNWELL_CHECK_PAGE_CHECK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/finding.h"
#include "check/html_scan.h"
#include "check/reader_check.h"

namespace check {

// What the page templates (header, article and footer) give every page they
// wrap, for telling what a page loses from its own head and body tag.
struct Wrapping {
  std::vector<std::string> charsets;
  std::vector<std::string> stylesheets;  // hrefs
  std::vector<std::string> scripts;      // srcs
  // In the folders layout, where the templates' stylesheets and scripts
  // lead below output/ from every page (through ###root###): a page's own
  // link to one of them is kept by the templates, however it is written.
  std::vector<std::string> stylesheet_paths = {};
  std::vector<std::string> script_paths = {};
  std::vector<std::pair<std::string, std::string>> body_attributes;
  // The href of the first <base href> of the templates that come before a
  // page's body (header.html, article.html), if any.
  std::optional<std::string> base = {};
  // What they give a reader of every page.
  WrappingReader reader = {};
};

// `templates` are header.html, article.html and footer.html, in that
// order.
Wrapping WrappingOf(const std::vector<const HtmlFacts*>& templates);

// The stretch of a source text that its built page keeps: from just after
// the "<body...>" tag to the "</body>" that ends it, found by the build's
// own pattern. Nothing when the build finds no body and copies the page
// whole.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool Holds(std::size_t offset) const {
    return offset >= begin && offset < end;
  }
};
std::optional<TextRange> FindBody(const std::string& text);

// Checks every usemap in `kept` against the <map> elements there: a browser
// looks for the map in the page itself, by "#" and its name or id.
void CheckImageMaps(const std::string& path, const HtmlFacts& facts,
                    const TextRange& kept, std::vector<Finding>& findings);

struct PageCheck {
  std::vector<Finding> findings;
  // The links and anchors of the part of the page that the built page keeps.
  std::vector<HtmlItem> links;
  std::vector<std::string> anchors;
  bool wrapped = false;  // the templates wrap the page's body
  // The first <base href> of what the built page keeps of it.
  std::optional<HtmlItem> base = {};
  // False when the page was too much for the parser: its links and anchors
  // are unknown.
  bool parsed = true;
};

// Checks a source page's text, as LoadTextFile reads it, the way the build
// reads it: its title, its keywords, its body, what the built page loses
// of the page's head and body tag, and what `rules` ask of what a reader
// meets. `path` is the page as findings show it; `base` is the built
// page's folder below output/ ("" or "en/").
PageCheck CheckPage(const std::string& path, const std::string& text,
                    const Wrapping& wrapping, std::string_view base = "",
                    const ReaderRules& rules = ReaderRules::Off());

}  // namespace check

#endif  // TARNWELL_CHECK_PAGE_CHECK_H_
