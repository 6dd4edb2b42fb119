#ifndef TARNWELL_CHECK_READER_FACTS_H_
#define TARNWELL_CHECK_READER_FACTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/html_item.h"

namespace check {

// What a reader meets on a page: what a screen reader cannot name, and
// markup that makes a browser hide or move content. Only what the reader
// meets counts: nothing inside <template> (inert) or <noscript> (not shown
// while scripts run), and for the names nothing inside an element hidden
// with `hidden` or aria-hidden="true".
struct ReaderFacts {
  // The document's <html> element as written (the first such tag; a later
  // one adds its attributes). Nothing when the text writes none.
  struct Html {
    unsigned line = 0;
    std::size_t offset = 0;
    std::optional<std::string> lang;  // lang, else xml:lang
    bool operator==(const Html&) const = default;
  };
  std::optional<Html> html;

  // <img>, <input type="image"> and <area href> without an alt attribute
  // and no other name: the src (href of an area) as written.
  std::vector<HtmlItem> images_without_alt;
  // <a href> with nothing a screen reader can read out: its href.
  std::vector<HtmlItem> unnamed_links;

  // Every id, and the name of every <a>; `element` (its offset) tells one
  // element's attributes from another's.
  struct Id {
    HtmlItem item;
    std::size_t element = 0;
    bool operator==(const Id&) const = default;
  };
  std::vector<Id> ids;
  std::vector<std::string> label_targets;  // the for of every <label>

  // A form control a reader fills in, without a label around it or a name
  // of its own: value is its start tag, shortened ("<input type="text">").
  struct Control {
    HtmlItem item;
    std::string id;  // labelled if a <label for> names it
    bool placeholder = false;
    bool operator==(const Control&) const = default;
  };
  std::vector<Control> unnamed_controls;

  // What the page loads, or sends a form to, over plain http://.
  enum class Load { kStylesheet, kScript, kImage, kFrame, kForm };
  struct HttpLoad {
    HtmlItem item;  // the URL
    Load load = Load::kImage;
    bool operator==(const HttpLoad&) const = default;
  };
  std::vector<HttpLoad> http_loads;

  // A comment, or an element whose text is not markup (<script>, <style>,
  // <title>, <textarea>, <xmp>...), that the text never closes or that
  // holds the build's "</body>": value is "comment" or the tag's name.
  struct Swallower {
    HtmlItem item;
    std::size_t end = std::string::npos;  // where it closes; npos: never
    bool operator==(const Swallower&) const = default;
  };
  std::vector<Swallower> swallowers;

  // The first content shown after </body> or </html>, which a browser
  // moves back into the body: value is "text" or the tag's name.
  std::optional<HtmlItem> after_end;
  // For each table, the first of what stands in it outside any cell, which
  // a browser shows before the table: value is "text" or the tag's name.
  std::vector<HtmlItem> fostered;

  bool operator==(const ReaderFacts&) const = default;
};

}  // namespace check

#endif  // TARNWELL_CHECK_READER_FACTS_H_
