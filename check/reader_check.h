#ifndef TARNWELL_CHECK_READER_CHECK_H_
#define TARNWELL_CHECK_READER_CHECK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/finding.h"
#include "check/reader_facts.h"

namespace check {

// The kinds of finding about what a reader meets.
inline constexpr std::string_view kReaderKinds[] = {
    "alt", "lang", "link-text", "duplicate-id", "label", "markup", "mixed"};

// Which of them a site asks for, and what they depend on.
struct ReaderRules {
  std::vector<std::string> skipped;  // kinds switched off
  bool https = false;                // the site is published over https

  // Every kind switched off.
  static ReaderRules Off();

  bool On(std::string_view kind) const;
  // Some kind is on: the pages' reader facts are worth gathering.
  bool AnyOn() const;
};

// What the page templates give every page they wrap.
struct WrappingReader {
  struct Id {
    std::string value;
    std::string place;  // "templates/header.html:5"
  };
  std::vector<Id> ids;
  std::vector<std::string> label_targets;
  // The lang of the built pages' <html>, when the templates give one.
  std::optional<std::string> lang;
};

// One part of a built page, as its findings show it.
struct PagePart {
  enum class Role {
    kBody,      // a page's body, wrapped in the templates
    kWhole,     // a page the build copies whole, or leaves as it is
    kTemplate,  // a template, before or after every page's body
  };
  const std::string& path;  // "input/News/a.html"
  std::string_view text;
  // The stretch of `text` the built page keeps.
  std::size_t kept_begin = 0;
  std::size_t kept_end = std::string::npos;
  Role role = Role::kWhole;
  std::string_view base = {};  // its folder below output/
};

// Finds, in what `part` keeps, what a reader cannot use: images and links
// a screen reader cannot name, form controls without a label, ids used
// twice, content a browser hides or moves, loads over http on an https
// site, and a missing or lost lang. `wrapping` is what the templates give
// a kBody part; nothing for the others.
void CheckReader(const PagePart& part, const ReaderFacts& facts,
                 const ReaderRules& rules, const WrappingReader* wrapping,
                 std::vector<Finding>& findings);

// A template of the pages or the index, in the order they make a page.
struct TemplatePart {
  std::string path;  // "templates/header.html"
  const ReaderFacts* facts;
};

// What `parts` (header, article and footer) give every page they wrap.
WrappingReader WrappingReaderOf(const std::vector<TemplatePart>& parts);

// Findings of the templates put together, in the order they make a page:
// an id used in two of them, and a built page's <html> without lang.
// `pages` are header, article and footer; `index` header, index-b4,
// index-after and footer.
void CheckTemplatesTogether(const std::vector<TemplatePart>& pages,
                            const std::vector<TemplatePart>& index,
                            const ReaderRules& rules,
                            std::vector<Finding>& findings);

}  // namespace check

#endif  // TARNWELL_CHECK_READER_CHECK_H_
