#include "check/page_check.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "site/compose_page.h"
#include "site/page_patterns.h"
#include "site/regex.h"

namespace check {
namespace {

// The build's own patterns, compiled once.
const site::Regex& TitleRegex() {
  static const site::Regex regex(site::kTitlePattern,
                                 site::CaseMode::kInsensitive);
  return regex;
}
const site::Regex& KeywordsRegex() {
  static const site::Regex regex(site::kKeywordsPattern,
                                 site::CaseMode::kInsensitive);
  return regex;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool Contains(const std::vector<std::string>& list, const std::string& item,
              bool ignore_case = false) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& x) {
    return ignore_case ? EqualsNoCase(x, item) : x == item;
  });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Why the build finds no title, given that it found none.
std::string NoTitleReason(const std::optional<site::RegexGroups>& match,
                          const HtmlFacts& facts) {
  if (match) return "the <title> is empty";
  if (facts.titles.empty()) return "there is no <title>";
  if (!EqualsNoCase(facts.titles.front().value, "<title>")) {
    return "the build reads only a plain <title> tag, not " +
           facts.titles.front().value;
  }
  return "the build reads only <title>...</title> written just so";
}

void CheckTitle(const std::string& path, const std::string& text,
                const HtmlFacts& facts, std::vector<Finding>& findings) {
  const auto match = TitleRegex().Find(text);
  if (match && !(*match)[1].empty()) return;
  const unsigned line = facts.titles.empty() ? 0 : facts.titles.front().line;
  findings.push_back({path, line, "title",
                      NoTitleReason(match, facts) +
                          ": the index lists the page as \"" +
                          site::kNoTitlePlaceholder + "\""});
}

void CheckKeywords(const std::string& path, const std::string& text,
                   const HtmlFacts& facts, std::vector<Finding>& findings) {
  if (facts.keywords_metas.empty() || KeywordsRegex().Find(text)) return;
  findings.push_back(
      {path, facts.keywords_metas.front().line, "keywords",
       "the build does not read keywords written as " +
           facts.keywords_metas.front().value +
           ": it reads only <meta name=\"keywords\" content=\"...\">, so the "
           "page gets no keywords"});
}

// What the built page loses: the page's head and the rest outside its body
// give way to the templates, and so does its body tag.
void CheckLost(const std::string& path, const TextRange& body,
               const HtmlFacts& facts, const Wrapping& wrapping,
               std::vector<Finding>& findings) {
  constexpr char kOnlyBody[] = ": only the <body> goes into the built page";
  for (const HtmlItem& charset : facts.charsets) {
    if (body.Holds(charset.offset) ||
        Contains(wrapping.charsets, charset.value, true)) {
      continue;
    }
    findings.push_back(
        {path, charset.line, "lost",
         "the built page loses the charset declaration " +
             Quoted(charset.value) + ": the templates declare " +
             (wrapping.charsets.empty() ? std::string("none")
                                        : Quoted(wrapping.charsets.front()))});
  }
  for (const HtmlItem& sheet : facts.stylesheets) {
    if (body.Holds(sheet.offset)) continue;
    if (sheet.value.empty()) {
      findings.push_back({path, sheet.line, "lost",
                          std::string("the built page loses this <style> "
                                      "element") + kOnlyBody});
    } else if (!Contains(wrapping.stylesheets, sheet.value)) {
      findings.push_back({path, sheet.line, "lost",
                          "the built page loses the stylesheet " +
                              Quoted(sheet.value) + kOnlyBody});
    }
  }
  for (const HtmlItem& script : facts.scripts) {
    if (body.Holds(script.offset)) continue;
    if (script.value.empty()) {
      findings.push_back({path, script.line, "lost",
                          std::string("the built page loses this inline "
                                      "script") + kOnlyBody});
    } else if (!Contains(wrapping.scripts, script.value)) {
      findings.push_back({path, script.line, "lost",
                          "the built page loses the script " +
                              Quoted(script.value) + kOnlyBody});
    }
  }
  if (!facts.body) return;
  std::string lost;
  for (const auto& attribute : facts.body->attributes) {
    if (std::find(wrapping.body_attributes.begin(),
                  wrapping.body_attributes.end(),
                  attribute) != wrapping.body_attributes.end()) {
      continue;
    }
    if (!lost.empty()) lost += ", ";
    lost += attribute.first;
  }
  if (!lost.empty()) {
    findings.push_back({path, facts.body->line, "lost",
                        "the built page loses the <body> attributes " + lost +
                            ": it gets the templates' <body> tag"});
  }
}

}  // namespace

Wrapping WrappingOf(const std::vector<const HtmlFacts*>& templates) {
  Wrapping wrapping;
  for (const HtmlFacts* facts : templates) {
    for (const HtmlItem& item : facts->charsets) {
      wrapping.charsets.push_back(item.value);
    }
    for (const HtmlItem& item : facts->stylesheets) {
      if (!item.value.empty()) wrapping.stylesheets.push_back(item.value);
    }
    for (const HtmlItem& item : facts->scripts) {
      if (!item.value.empty()) wrapping.scripts.push_back(item.value);
    }
    if (facts->body && wrapping.body_attributes.empty()) {
      wrapping.body_attributes = facts->body->attributes;
    }
  }
  return wrapping;
}

std::optional<TextRange> FindBody(const std::string& text) {
  const std::optional<std::string_view> inner = site::FindBody(text);
  if (!inner) return std::nullopt;
  const auto begin = static_cast<std::size_t>(inner->data() - text.data());
  return TextRange{begin, begin + inner->size()};
}

PageCheck CheckPage(const std::string& path, const std::string& text,
                    const Wrapping& wrapping) {
  PageCheck check;
  HtmlFacts facts = ScanHtml(text);
  if (facts.unparsed) {
    // Whatever else is said of the page would rest on facts it lacks.
    check.findings.push_back(
        {path, facts.unparsed->line, "parse", facts.unparsed->value});
    check.wrapped = FindBody(text).has_value();
    check.parsed = false;
    return check;
  }
  CheckTitle(path, text, facts, check.findings);
  CheckKeywords(path, text, facts, check.findings);
  const std::optional<TextRange> body = FindBody(text);
  check.wrapped = body.has_value();
  if (body) {
    CheckLost(path, *body, facts, wrapping, check.findings);
  } else {
    check.findings.push_back(
        {path, facts.body ? facts.body->line : 0u, "body",
         "no <body>...</body> the build can read: the page is copied as it "
         "is, without the templates"});
  }
  const TextRange kept = body.value_or(TextRange{0, text.size()});
  for (HtmlItem& link : facts.links) {
    if (kept.Holds(link.offset)) check.links.push_back(std::move(link));
  }
  for (HtmlItem& anchor : facts.anchors) {
    if (kept.Holds(anchor.offset)) {
      check.anchors.push_back(std::move(anchor.value));
    }
  }
  return check;
}

}  // namespace check
