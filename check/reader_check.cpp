/*
 * Turns the facts gathered from pages and templates into findings about what screen readers and
 * browsers make of them. CheckReader judges one page part: a short-lived ReaderCheck runs the
 * checks whose kinds are on and appends to the caller's vector, leaving out items outside the
 * range the part keeps. WrappingReaderOf condenses a set of templates into the ids, label targets
 * and lang they give a page, so it has to run before a part is checked against them.
 * CheckTemplatesTogether covers what shows only across templates: a lang the built pages lack, and
 * ids that two templates share. It borrows its wording from ReaderCheck, so both paths tell a
 * problem alike.
 */
#include "check/reader_check.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/link_target.h"

namespace check {
namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The sizes are compared first because strncasecmp takes one length for both: this keeps "en" from
// matching "en-US", and neither view needs a closing null.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Empty text counts as blank too, so lang="" and lang=" " are treated alike.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f") == std::string_view::npos;
}

// "the last line", "the last 12 lines".
std::string LastLines(std::size_t n) {
  return n == 1 ? "the last line" : "the last " + std::to_string(n) + " lines";
}

// Holds references to what it is given, so it must not outlive the call that makes it. The checks
// share no results, so one can be skipped without changing another.
class ReaderCheck {
 public:
  ReaderCheck(const PagePart& part, const ReaderFacts& facts,
              const ReaderRules& rules, const WrappingReader* wrapping,
              std::vector<Finding>& findings)
      : part_(part),
        facts_(facts),
        rules_(rules),
        wrapping_(wrapping),
        findings_(findings) {}

  // The order here is the order in which a part's findings are appended. AnyOn repeats the extra
  // https condition of "mixed", so the two must change together.
  void Run() {
    if (rules_.On("alt")) CheckAlt();
    if (rules_.On("lang")) CheckLang();
    if (rules_.On("link-text")) CheckLinkText();
    if (rules_.On("duplicate-id")) CheckDuplicateIds();
    if (rules_.On("label")) CheckLabels();
    if (rules_.On("markup")) CheckMarkup();
    if (rules_.On("mixed") && rules_.https) CheckMixed();
  }

 private:
  // The range is half open: with kept_begin 100 and kept_end 500, an item at 100 is kept and one
  // at 500 is not.
  bool Kept(std::size_t offset) const {
    return offset >= part_.kept_begin && offset < part_.kept_end;
  }

  void Add(unsigned line, const char* kind, std::string message,
           std::string target = {}, std::string cause = {}) {
    findings_.push_back({part_.path, line, kind, std::move(message),
                         std::move(target), false, std::move(cause)});
  }

  void CheckAlt() {
    for (const HtmlItem& image : facts_.images_without_alt) {
      if (!Kept(image.offset)) continue;
      // One image is one cause, however each page writes its way to it.
      const LinkTarget target = ResolveLink(image.value, part_.base);
      // Pages at different depths may write "a.png" and "../a.png" for one file; the resolved path
      // gives both the same cause. An address that does not resolve to a path is its own cause, as
      // written.
      std::string cause =
          target.kind == LinkKind::kPath ? target.path : image.value;
      Add(image.line, "alt",
          (image.value.empty() ? std::string("an image")
                               : "the image " + Quoted(image.value)) +
              " has no alt: a screen reader reads out its file name instead; "
              "write alt=\"...\" with what it shows, or alt=\"\" if it only "
              "decorates",
          image.value, std::move(cause));
    }
  }

  void CheckLang() {
    if (part_.role == PagePart::Role::kTemplate) return;  // told together
    const std::optional<ReaderFacts::Html>& html = facts_.html;
    if (part_.role == PagePart::Role::kBody) {
      // The page's own <html> gives way to the templates'.
      if (!html || !html->lang || IsBlank(*html->lang) || !wrapping_ ||
          !wrapping_->lang || EqualsNoCase(*html->lang, *wrapping_->lang)) {
        return;
      }
      Add(html->line, "lang",
          "the built page loses lang=" + Quoted(*html->lang) +
              " and gets the templates' lang=" + Quoted(*wrapping_->lang) +
              ", so screen readers read it in the wrong language; write "
              "lang=" +
              Quoted(*html->lang) + " on an element around the body's text");
      return;
    }
    // From here on the part is a whole page, which must bring its own lang. With no <html> tag
    // there is no line to point at, and the finding carries 0.
    if (html && html->lang && !IsBlank(*html->lang)) return;
    Add(html ? html->line : 0, "lang", NoLang(html, false));
  }

  void CheckLinkText() {
    for (const HtmlItem& link : facts_.unnamed_links) {
      if (!Kept(link.offset)) continue;
      Add(link.line, "link-text",
          "the link to " + Quoted(link.value) +
              " has no text a screen reader can read out, only its address; "
              "write text in it, an alt on its image, or an aria-label",
          link.value);
    }
  }

  void CheckDuplicateIds() {
    // Both maps key on views of strings held by the facts and the wrapping, which must stay
    // unchanged while the maps live.
    std::unordered_map<std::string_view, const ReaderFacts::Id*> first;
    std::unordered_map<std::string_view, const std::string*> templates;
    if (wrapping_) {
      for (const WrappingReader::Id& id : wrapping_->ids) {
        // try_emplace keeps the first place, so an id used by several templates is reported with
        // the earliest of them.
        templates.try_emplace(id.value, &id.place);
      }
    }
    for (const ReaderFacts::Id& id : facts_.ids) {
      if (!Kept(id.item.offset)) continue;
      const std::string& value = id.item.value;
      // A clash with a template is told at each use in the page and goes no further: the id never
      // enters `first`, so one use does not yield two findings.
      if (const auto in_template = templates.find(value);
          in_template != templates.end()) {
        Add(id.item.line, "duplicate-id",
            DuplicateMessage(value, "used by " + *in_template->second));
        continue;
      }
      const auto [seen, fresh] = first.try_emplace(value, &id);
      if (fresh || seen->second->element == id.element) continue;
      Add(id.item.line, "duplicate-id",
          DuplicateMessage(
              value, "at line " + std::to_string(seen->second->item.line)));
    }
  }

  void CheckLabels() {
    // The targets are gathered before any control is looked at, so a label may come after its
    // field, or stand in a template around it.
    std::unordered_set<std::string_view> targets(facts_.label_targets.begin(),
                                                 facts_.label_targets.end());
    if (wrapping_) {
      targets.insert(wrapping_->label_targets.begin(),
                     wrapping_->label_targets.end());
    }
    for (const ReaderFacts::Control& control : facts_.unnamed_controls) {
      if (!Kept(control.item.offset)) continue;
      // The test for an empty id comes first so that a label with an empty target cannot count as
      // naming a field that has no id.
      if (!control.id.empty() && targets.contains(control.id)) continue;
      Add(control.item.line, "label",
          "the " + control.item.value +
              " has no label: a screen reader announces a field without "
              "saying what it is for" +
              (control.placeholder ? " (a placeholder is no label: it goes "
                                     "once the reader types)"
                                   : "") +
              "; write a <label for=\"its id\">, put it inside a <label>, or "
              "give it an aria-label");
    }
  }

  void CheckMarkup() {
    for (const ReaderFacts::Swallower& swallower : facts_.swallowers) {
      if (!Kept(swallower.item.offset)) continue;
      // With kept_end at 500, an element closed at 480 hides nothing beyond the part and is passed
      // over, one closed at 620 loses its end to the cut, and npos means that no end was found.
      const bool cut = swallower.end != std::string::npos;
      if (cut && swallower.end <= part_.kept_end) continue;
      const std::string& what = swallower.item.value;
      const bool comment = what == "comment";
      Add(swallower.item.line, "markup",
          (comment ? std::string("this comment") : "this <" + what + ">") +
              (cut ? " is closed only after the </body> the build cuts the "
                     "page at"
                   : " is never closed") +
              ": " + WhatItHides(what) + " (" + Rest(swallower.item) +
              "); close it with " + (comment ? "-->" : "</" + what + ">"));
    }
    if (facts_.after_end && Kept(facts_.after_end->offset)) {
      Add(facts_.after_end->line, "markup",
          Shown(facts_.after_end->value) +
              " after the end of the body (</body> or </html>) is moved back "
              "into the body by a browser, after everything else; write it "
              "before </body>");
    }
    for (const HtmlItem& fostered : facts_.fostered) {
      if (!Kept(fostered.offset)) continue;
      Add(fostered.line, "markup",
          Shown(fostered.value) +
              " stands in a <table> outside any cell: a browser shows it "
              "above the table; put it in a <td> or a <caption>");
    }
  }

  void CheckMixed() {
    using Load = ReaderFacts::Load;
    for (const ReaderFacts::HttpLoad& load : facts_.http_loads) {
      if (!Kept(load.item.offset)) continue;
      const std::string url = Quoted(load.item.value);
      std::string message;
      switch (load.load) {
        case Load::kStylesheet:
          message = "the stylesheet " + url +
                    " loads over plain http on an "
                    "https site: browsers block it";
          break;
        case Load::kScript:
          message = "the script " + url +
                    " loads over plain http on an "
                    "https site: browsers block it";
          break;
        case Load::kImage:
          message = "the image " + url +
                    " loads over plain http on an "
                    "https site: browsers try https instead and show nothing "
                    "if that fails";
          break;
        case Load::kFrame:
          message = "the frame " + url +
                    " loads over plain http on an "
                    "https site: browsers block it";
          break;
        case Load::kForm:
          message = "the form sends to " + url +
                    " over plain http from an "
                    "https site: browsers warn the reader before sending";
          break;
      }
      Add(load.item.line, "mixed", message + "; write https://",
          load.item.value);
    }
  }

 public:
  // Of a page, or of the built pages when the templates give the <html>.
  // Each message is written out whole.
  static std::string NoLang(const std::optional<ReaderFacts::Html>& html,
                            bool templates) {
    // Callers come here only once they have ruled out a usable lang, so a lang that is present
    // must be blank. That is why its mere presence picks the "empty lang" wording.
    if (templates) {
      const std::string fix =
          ": screen readers and translators guess the language; write <html "
          "lang=\"en\"> with the language of the pages";
      if (!html) {
        return "the templates write no <html> tag, so the built pages have "
               "no lang" +
               fix;
      }
      return (html->lang ? "the built pages' <html> has an empty lang"
                         : "the built pages' <html> has no lang") +
             fix;
    }
    const std::string fix =
        ": screen readers and translators guess the language; write <html "
        "lang=\"en\"> with the language of the page";
    if (!html) return "the page writes no <html> tag, so it has no lang" + fix;
    return (html->lang ? "the page's <html> has an empty lang"
                       : "the page's <html> has no lang") +
           fix;
  }

  static std::string DuplicateMessage(const std::string& id,
                                      const std::string& other) {
    return "the id " + Quoted(id) + " is also " + other + ": a link to #" + id +
           " lands on the first of them; give each its own id";
  }

 private:
  static std::string Shown(const std::string& what) {
    // The value "text" marks bare text; any other value is taken as an element's name.
    return what == "text" ? std::string("text") : "the <" + what + ">";
  }

  static std::string WhatItHides(const std::string& what) {
    if (what == "comment") return "a browser shows nothing after it";
    if (what == "title") {
      return "everything after it becomes the page's title and is not shown";
    }
    if (what == "textarea") {
      return "everything after it shows as text inside the box";
    }
    if (what == "xmp" || what == "plaintext") {
      return "everything after it shows as plain text, tags and all";
    }
    // Names without a branch of their own end up here, so an element whose swallowed text does
    // show on the page needs a branch above.
    return "everything after it is read as its text and not shown";
  }

  // How much of the built page it takes: the rest of the part from its
  // line, and what follows the part on every page.
  std::string Rest(const HtmlItem& from) const {
    // kept_end may lie beyond the text, so it is capped before it bounds the reads below.
    const std::size_t end = std::min(part_.kept_end, part_.text.size());
    std::size_t lines = 1;
    for (std::size_t i = from.offset; i < end; ++i) {
      // A newline that ends the range starts no further line: "a\nb\nc\n" read from offset 0 has
      // newlines at 1, 3 and 5, the last is not counted, and the result is 3 lines.
      if (part_.text[i] == '\n' && i + 1 < end) ++lines;
    }
    switch (part_.role) {
      case PagePart::Role::kBody:
        return LastLines(lines) + " of the body, and the footer";
      case PagePart::Role::kWhole:
        return LastLines(lines) + " of the page";
      case PagePart::Role::kTemplate:
        return LastLines(lines) +
               " of the template, and all that follows it on every page";
    }
    return {};
  }

  const PagePart& part_;
  const ReaderFacts& facts_;
  const ReaderRules& rules_;
  // May be null, when no templates are given to compare with; test it before each use.
  const WrappingReader* wrapping_;
  std::vector<Finding>& findings_;
};

}  // namespace

// Skips each known kind by name and leaves https off, so AnyOn is false for the result.
ReaderRules ReaderRules::Off() {
  return {std::vector<std::string>(std::begin(kReaderKinds),
                                   std::end(kReaderKinds)),
          false};
}

// The rules list what is skipped, so an empty list turns everything on, and a misspelt kind counts
// as on.
bool ReaderRules::On(std::string_view kind) const {
  return std::find(skipped.begin(), skipped.end(), kind) == skipped.end();
}

bool ReaderRules::AnyOn() const {
  return std::any_of(std::begin(kReaderKinds), std::end(kReaderKinds),
                     [&](std::string_view kind) {
                       // On a site without https, "mixed" alone does not count: CheckReader would
                       // find nothing to run.
                       return On(kind) && (kind != "mixed" || https);
                     });
}

void CheckReader(const PagePart& part, const ReaderFacts& facts,
                 const ReaderRules& rules, const WrappingReader* wrapping,
                 std::vector<Finding>& findings) {
  ReaderCheck(part, facts, rules, wrapping, findings).Run();
}

WrappingReader WrappingReaderOf(const std::vector<TemplatePart>& parts) {
  WrappingReader wrapping;
  for (const TemplatePart& part : parts) {
    for (const ReaderFacts::Id& id : part.facts->ids) {
      // The place is written as path and line, such as "nav.html:12", ready to be put into a
      // message.
      wrapping.ids.push_back(
          {id.item.value, part.path + ":" + std::to_string(id.item.line)});
    }
    wrapping.label_targets.insert(wrapping.label_targets.end(),
                                  part.facts->label_targets.begin(),
                                  part.facts->label_targets.end());
    // The first lang that is not blank wins, so the order of `parts` matters; a blank one leaves
    // the choice to a later template.
    if (!wrapping.lang && part.facts->html && part.facts->html->lang &&
        !IsBlank(*part.facts->html->lang)) {
      wrapping.lang = part.facts->html->lang;
    }
  }
  return wrapping;
}

void CheckTemplatesTogether(const std::vector<TemplatePart>& pages,
                            const std::vector<TemplatePart>& index,
                            const ReaderRules& rules,
                            std::vector<Finding>& findings) {
  if (rules.On("lang") && !pages.empty()) {
    // The first template that writes <html> gives the built pages theirs.
    const TemplatePart* with_html = nullptr;
    for (const TemplatePart& part : pages) {
      if (part.facts->html) {
        with_html = &part;
        break;
      }
    }
    const TemplatePart& at = with_html ? *with_html : pages.front();
    const std::optional<ReaderFacts::Html>& html = at.facts->html;
    if (!html || !html->lang || IsBlank(*html->lang)) {
      findings.push_back({at.path, html ? html->line : 0, "lang",
                          ReaderCheck::NoLang(html, true)});
    }
  }
  // What follows serves "duplicate-id" alone; a check of another kind has to go above this return.
  if (!rules.On("duplicate-id")) return;
  // An id in two templates of one page, told once at the later one.
  std::unordered_set<std::string> told;
  // `first` starts anew for each list, since ids clash only within one page, while `told` spans
  // both: two templates that stand in both lists and share an id are reported once.
  for (const std::vector<TemplatePart>* page : {&pages, &index}) {
    std::unordered_map<std::string_view, std::string> first;
    for (const TemplatePart& part : *page) {
      for (const ReaderFacts::Id& id : part.facts->ids) {
        const auto seen = first.find(id.item.value);
        // A template listed twice does not clash with itself. The colon keeps the path "nav" from
        // matching a place such as "nav2:4".
        if (seen == first.end() || seen->second.starts_with(part.path + ":")) {
          continue;
        }
        const std::string place =
            part.path + ":" + std::to_string(id.item.line);
        if (!told.insert(place + "\n" + id.item.value).second) continue;
        findings.push_back({part.path, id.item.line, "duplicate-id",
                            ReaderCheck::DuplicateMessage(
                                id.item.value, "used by " + seen->second)});
      }
      // Ids are added only after the whole template has been compared, so `first` holds those of
      // the entries before it, and a repeat inside one template is not told here.
      for (const ReaderFacts::Id& id : part.facts->ids) {
        first.try_emplace(id.item.value,
                          part.path + ":" + std::to_string(id.item.line));
      }
    }
  }
}

}  // namespace check
