/*
 * Checks a source page's text for what the build cannot read in it and for what is lost when only
 * its body goes into the templates. WrappingOf first gathers what the templates provide; CheckPage
 * then scans the page once and passes the resulting facts to one check after another, each adding
 * to the same list of findings. Two readings of the text meet here: the build's patterns decide
 * title, keywords and body, while the parser's facts give lines, offsets and attributes. The
 * body's range ties them together, since an item's offset tells whether it stays in the built
 * page.
 */
#include "check/page_check.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "check/link_target.h"
#include "publish/page_text.h"
#include "site/compose_page.h"
#include "site/page_patterns.h"
#include "site/regex.h"

namespace check {
namespace {

// The build's own patterns, compiled once.
const site::Regex& TitleRegex() {
  // A function-local static is built at the first call and lives until the program ends, so the
  // reference handed out stays good for every caller.
  static const site::Regex regex(site::kTitlePattern,
                                 site::CaseMode::kInsensitive);
  return regex;
}
const site::Regex& KeywordsRegex() {
  static const site::Regex regex(site::kKeywordsPattern,
                                 site::CaseMode::kInsensitive);
  return regex;
}

// The sizes must be compared first: strncasecmp looks at no more than a.size() bytes, so without
// that test "<title>" would equal a longer string that begins with it.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool Contains(const std::vector<std::string>& list, const std::string& item,
              bool ignore_case = false) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& x) {
    return ignore_case ? EqualsNoCase(x, item) : x == item;
  });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Changes only A to Z, whatever the locale, so the bytes of a multi-byte character pass through as
// they are. The parameter is a copy, which leaves the caller's string alone.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Bytes that charsets read differently: those outside ASCII, and the
// escape that ISO-2022-JP and its kind switch their sets with.
bool HasBytesOutsideAscii(const std::string& text) {
  // The cast matters where char is signed: there the byte 0xE9 is a negative number, and the
  // comparison with 0x80 would miss it.
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '\x1b';
  });
}

// The encoding a browser reads for a charset label: letter case, spaces
// around it and the common other names of one encoding do not count
// ("latin1" and "iso-8859-1" are read as windows-1252).
std::string EncodingOf(const std::string& label) {
  // The key is the label in lower case without whitespace, so " UTF-8 " becomes "utf-8". The
  // labels in the table have to be written the same way, or they cannot match.
  std::string key;
  for (const char c : Lower(label)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') key += c;
  }
  static const struct {
    const char* encoding;
    std::vector<std::string> labels;
  } kEncodings[] = {
      {"utf-8",
       {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
        "x-unicode20utf8"}},
      {"windows-1252",
       {"windows-1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",
        "latin1", "l1", "us-ascii", "ascii", "ansi_x3.4-1968", "cp1252",
        "x-cp1252", "cp819", "ibm819", "csisolatin1", "iso-ir-100",
        "iso_8859-1:1987"}},
      {"shift_jis",
       {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "ms932",
        "windows-31j", "csshiftjis"}},
      {"euc-jp", {"euc-jp", "x-euc-jp", "cseucpkdfmtjapanese"}},
      {"iso-2022-jp", {"iso-2022-jp", "csiso2022jp"}},
      {"gbk",
       {"gbk", "gb2312", "chinese", "csgb2312", "x-gbk", "gb_2312",
        "gb_2312-80", "csiso58gb231280", "iso-ir-58"}},
      {"big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {"euc-kr",
       {"euc-kr", "cseuckr", "ks_c_5601-1987", "windows-949", "korean",
        "ksc5601", "ksc_5601"}},
  };
  for (const auto& encoding : kEncodings) {
    if (std::find(encoding.labels.begin(), encoding.labels.end(), key) !=
        encoding.labels.end()) {
      return encoding.encoding;
    }
  }
  // A label the table lacks stands for itself. Two declarations of such a charset still compare
  // equal when they differ only in case or spaces: "KOI8-R" and "koi8-r" both give "koi8-r".
  return key;
}

// A presentational <body> attribute set to what a browser shows anyway,
// which the page does not lose unless the templates set it otherwise.
bool IsBrowserDefault(const std::string& name, const std::string& value) {
  // Both names and values are in lower case here. The value is lowered before the search but the
  // name is compared as given, so callers need to pass it in lower case.
  static const struct {
    const char* name;
    std::vector<std::string> values;
  } kDefaults[] = {
      {"bgcolor", {"#ffffff", "ffffff", "#fff", "white"}},
      {"text", {"#000000", "000000", "#000", "black"}},
      {"link", {"#0000ff", "0000ff", "#00f", "blue", "#0000ee", "0000ee"}},
      {"vlink", {"#800080", "800080", "purple", "#551a8b", "551a8b"}},
      {"alink", {"#ff0000", "ff0000", "#f00", "red", "#ee0000", "ee0000"}},
  };
  std::string key = Lower(value);
  // Trims both ends: " #FFF " is lowered to " #fff ", loses its first byte, and is then cut after
  // index 3, leaving "#fff". For a value of nothing but whitespace the first erase gets npos and
  // empties the key; the second then works out npos + 1, which is 0, and has nothing left to
  // erase.
  key.erase(0, key.find_first_not_of(" \t\n\r\f"));
  key.erase(key.find_last_not_of(" \t\n\r\f") + 1);
  for (const auto& attribute : kDefaults) {
    if (name == attribute.name) {
      return std::find(attribute.values.begin(), attribute.values.end(), key) !=
             attribute.values.end();
    }
  }
  // An attribute without an entry, such as "background", has no default to fall back on, so its
  // loss gets reported.
  return false;
}

// Why the build finds no title, given that it found none.
std::string NoTitleReason(const std::optional<site::RegexGroups>& match,
                          const HtmlFacts& facts) {
  // CheckTitle has already returned for a match with text in it, so a match that arrives here has
  // an empty title. The order of the tests goes on from there: no element at all, then a start tag
  // that differs from "<title>" in more than letter case, then a plain tag that the pattern still
  // does not accept.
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
  // The pattern decides whether there is a title, because it is what the build uses; the parser's
  // facts only supply the line and the reason. The two can disagree, so a match does not prove
  // that facts.titles has an entry.
  const auto match = TitleRegex().Find(text);
  if (match && !(*match)[1].empty()) {
    // U+FFFE and U+FFFF, which XML does not allow.
    const std::string& title = (*match)[1];
    // The search is for the UTF-8 bytes of the two code points: U+FFFE is EF BF BE and U+FFFF is
    // EF BF BF.
    if (title.find("\xEF\xBF\xBE") != std::string::npos ||
        title.find("\xEF\xBF\xBF") != std::string::npos) {
      findings.push_back(
          {path, facts.titles.empty() ? 0u : facts.titles.front().line,
           "title",
           "the title holds U+FFFE or U+FFFF, which are no characters: the "
           "sitemap and the feed leave them out, and a browser shows a box"});
    }
    return;
  }
  // Without a <title>, the <head> that lacks it.
  const unsigned line = !facts.titles.empty() ? facts.titles.front().line
                        : facts.head          ? facts.head->line
                                              : 0;
  findings.push_back({path, line, "title",
                      NoTitleReason(match, facts) +
                          ": the index lists the page as \"" +
                          site::kNoTitlePlaceholder + "\""});
}

void CheckKeywords(const std::string& path, const std::string& text,
                   const HtmlFacts& facts, std::vector<Finding>& findings) {
  // The pattern is run only when the parser saw a keywords <meta>, so a page without one gets no
  // finding. One match anywhere in the text is enough, even if other keywords tags are written
  // differently.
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
// A charset declaration matters only to a page with bytes outside ASCII:
// a page without any reads alike in every charset a browser takes.
void CheckLostCharset(const std::string& path, const std::string& text,
                      const TextRange& body, const HtmlFacts& facts,
                      const Wrapping& wrapping,
                      std::vector<Finding>& findings) {
  // A page that declares nothing is read as the templates declare: under
  // UTF-8, bytes of another encoding show garbled.
  if (facts.charsets.empty() && !wrapping.charsets.empty() &&
      EncodingOf(wrapping.charsets.front()) == "utf-8" &&
      !publish::IsUtf8(std::string_view(text).substr(
          body.begin, body.end - body.begin))) {
    // Only the body's bytes were tested, as the rest does not reach the built page. There is no
    // declaration to point to, so the line is 0.
    findings.push_back(
        {path, 0, "lost",
         "the page's bytes are not UTF-8 and it declares no charset: read as "
         "the templates' " +
             Quoted(wrapping.charsets.front()) +
             ", it will show garbled; convert it to UTF-8"});
  }
  // Looked at once, and only for a charset that would be lost.
  std::optional<bool> outside_ascii;
  // A declaration inside the body stays in the built page. One outside it does no harm if the
  // templates' first charset names the same encoding: "latin1" in the page and "windows-1252" in
  // the templates both come out as windows-1252.
  for (const HtmlItem& charset : facts.charsets) {
    if (body.Holds(charset.offset)) continue;
    if (!wrapping.charsets.empty() &&
        EncodingOf(charset.value) == EncodingOf(wrapping.charsets.front())) {
      continue;
    }
    if (!outside_ascii) outside_ascii = HasBytesOutsideAscii(text);
    // The answer holds for the whole text, so it settles the remaining declarations too and the
    // loop can end here rather than go on to the next.
    if (!*outside_ascii) return;
    const std::string lost =
        "the built page loses the charset declaration " + Quoted(charset.value);
    if (wrapping.charsets.empty()) {
      findings.push_back(
          {path, charset.line, "lost",
           lost + ": the templates declare none, so a browser guesses how to "
                  "read the page's bytes outside ASCII; declaring it in "
                  "header.html makes it sure"});
      continue;
    }
    const std::string& declared = wrapping.charsets.front();
    findings.push_back(
        {path, charset.line, "lost",
         lost + " and will show garbled: its bytes outside ASCII are read as " +
             Quoted(declared) + ", which the templates declare"});
  }
}

// Whether the templates load `url` of a page in `base`: as written, or
// where it leads.
bool TemplatesLoad(const std::vector<std::string>& urls,
                   const std::vector<std::string>& paths,
                   const std::string& url, std::string_view base) {
  // Comparing the URL as written comes first because it needs no resolving. The paths are filled
  // only for the folders layout; without them, a link spelled differently from the templates'
  // counts as another file.
  if (Contains(urls, url)) return true;
  if (paths.empty()) return false;
  const LinkTarget target = ResolveLink(url, base);
  return target.kind == LinkKind::kPath &&
         std::find(paths.begin(), paths.end(), target.path) != paths.end();
}

// Each group follows the same pattern: skip what lies inside the body, then skip what the
// templates load as well, and report the rest. Refreshes have no such second test, so each one
// outside the body is reported.
void CheckLost(const std::string& path, const TextRange& body,
               const HtmlFacts& facts, const Wrapping& wrapping,
               std::string_view base, std::vector<Finding>& findings) {
  constexpr char kOnlyBody[] = ": only the <body> goes into the built page";
  for (const HtmlItem& refresh : facts.refreshes) {
    if (body.Holds(refresh.offset)) continue;
    findings.push_back({path, refresh.line, "lost",
                        (refresh.value.empty()
                             ? std::string("the built page loses its refresh "
                                           "(<meta http-equiv=\"refresh\">)")
                             : "the built page loses its redirect to " +
                                   Quoted(refresh.value) +
                                   " (<meta http-equiv=\"refresh\">)") +
                            kOnlyBody});
  }
  for (const HtmlItem& sheet : facts.stylesheets) {
    if (body.Holds(sheet.offset)) continue;
    // An empty value marks a <style> element rather than a linked sheet. It has no URL to look up
    // among the templates', so it is reported without that test; inline scripts below are handled
    // alike.
    if (sheet.value.empty()) {
      findings.push_back({path, sheet.line, "lost",
                          std::string("the built page loses this <style> "
                                      "element") + kOnlyBody});
    } else if (!TemplatesLoad(wrapping.stylesheets, wrapping.stylesheet_paths,
                              sheet.value, base)) {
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
    } else if (!TemplatesLoad(wrapping.scripts, wrapping.script_paths,
                              script.value, base)) {
      findings.push_back({path, script.line, "lost",
                          "the built page loses the script " +
                              Quoted(script.value) + kOnlyBody});
    }
  }
  if (!facts.body) return;
  std::string lost;
  for (const auto& attribute : facts.body->attributes) {
    // Name and value are compared as a pair: only an attribute that the templates give with the
    // very same value counts as kept.
    if (std::find(wrapping.body_attributes.begin(),
                  wrapping.body_attributes.end(),
                  attribute) != wrapping.body_attributes.end()) {
      continue;
    }
    // A browser default is harmless to lose only while the templates leave that attribute alone.
    // With bgcolor="#ffffff" on the page, templates without bgcolor still show white and nothing
    // is reported; templates with bgcolor="#000000" change the page, so it is.
    const bool templates_set_it = std::any_of(
        wrapping.body_attributes.begin(), wrapping.body_attributes.end(),
        [&](const auto& given) { return given.first == attribute.first; });
    if (!templates_set_it &&
        IsBrowserDefault(attribute.first, attribute.second)) {
      continue;
    }
    if (!lost.empty()) lost += ", ";
    lost += attribute.first;
  }
  // The names are gathered into one finding, since they all stand on the same tag and share its
  // line.
  if (!lost.empty()) {
    findings.push_back({path, facts.body->line, "lost",
                        "the built page loses the <body> attributes " + lost +
                            ": it gets the templates' <body> tag"});
  }
}

}  // namespace

void CheckImageMaps(const std::string& path, const HtmlFacts& facts,
                    const TextRange& kept, std::vector<Finding>& findings) {
  for (const HtmlItem& usemap : facts.usemaps) {
    if (!kept.Holds(usemap.offset)) continue;
    // Browsers take only "#name", and look for it in the page itself.
    const std::string_view name =
        std::string_view(usemap.value).substr(usemap.value.starts_with('#'));
    // The name is the value less one leading "#": starts_with gives 1 for "#nav" and 0 for "nav",
    // so both look for "nav". The comparison respects letter case, and a <map> outside the kept
    // range does not count, as the built page will not have it.
    const bool found =
        std::any_of(facts.map_names.begin(), facts.map_names.end(),
                    [&](const HtmlItem& map) {
                      return kept.Holds(map.offset) && map.value == name;
                    });
    // Finding the map is not enough: "nav" without its "#" is reported even when the map exists,
    // with the message about how browsers read usemap.
    if (found && usemap.value.starts_with('#')) continue;
    findings.push_back(
        {path, usemap.line, "anchor",
         "usemap " + Quoted(usemap.value) +
             (usemap.value.starts_with('#')
                  ? ": the built page has no <map> named " +
                        Quoted(std::string(name))
                  : std::string(": a browser takes only \"#\" and the name "
                                "of a <map> in the page itself"))});
  }
}

// Merges the templates' facts in the order given, so that order matters for the base, the first
// charset and the body attributes. The pointers are followed without a test and must not be null.
// The resolved paths and the reader's part of the Wrapping are not set here and keep their empty
// defaults.
Wrapping WrappingOf(const std::vector<const HtmlFacts*>& templates) {
  Wrapping wrapping;
  // The templates before the body come first.
  for (std::size_t i = 0; i + 1 < templates.size() && !wrapping.base; ++i) {
    // With three templates the index takes 0 and 1, which leaves out the footer. Writing the bound
    // as i + 1 < size also keeps an empty list from wrapping around, as size - 1 would.
    if (!templates[i]->bases.empty()) {
      wrapping.base = templates[i]->bases.front().value;
    }
  }
  for (const HtmlFacts* facts : templates) {
    for (const HtmlItem& item : facts->charsets) {
      wrapping.charsets.push_back(item.value);
    }
    for (const HtmlItem& item : facts->stylesheets) {
      // Inline styles and scripts have an empty value and are left out: the lists hold URLs for
      // comparison with a page's own.
      if (!item.value.empty()) wrapping.stylesheets.push_back(item.value);
    }
    for (const HtmlItem& item : facts->scripts) {
      if (!item.value.empty()) wrapping.scripts.push_back(item.value);
    }
    // The first template whose <body> has attributes provides them all. A <body> without any
    // leaves the place open for a later template.
    if (facts->body && wrapping.body_attributes.empty()) {
      wrapping.body_attributes = facts->body->attributes;
    }
  }
  return wrapping;
}

std::optional<TextRange> FindBody(const std::string& text) {
  const std::optional<std::string_view> inner = site::FindBody(text);
  // The build's search gives a view into `text` itself, which is what makes the pointer difference
  // below a valid offset. For "<html><body>Hi</body>" the view is "Hi", so the range runs from 12
  // to 14, the end not included.
  if (!inner) return std::nullopt;
  const auto begin = static_cast<std::size_t>(inner->data() - text.data());
  return TextRange{begin, begin + inner->size()};
}

PageCheck CheckPage(const std::string& path, const std::string& text,
                    const Wrapping& wrapping, std::string_view base,
                    const ReaderRules& rules) {
  PageCheck check;
  const bool reader = rules.AnyOn();
  // One scan serves all the checks below, and the reader's facts are asked for only when some rule
  // needs them. The offsets it reports are compared with ranges in `text`, so they have to count
  // bytes of the unfiltered page.
  HtmlFacts facts =
      ScanHtml(text, ScanInput::kMarkupOnly,
               reader ? ScanFor::kLinksAndReader : ScanFor::kLinks);
  if (facts.unparsed) {
    // Whatever else is said of the page would rest on facts it lacks.
    check.findings.push_back(
        {path, facts.unparsed->line, "parse", facts.unparsed->value});
    // Finding the body rests on the pattern alone, so this answer is available even though the
    // parser gave up.
    check.wrapped = FindBody(text).has_value();
    check.parsed = false;
    return check;
  }
  CheckTitle(path, text, facts, check.findings);
  CheckKeywords(path, text, facts, check.findings);
  const std::optional<TextRange> body = FindBody(text);
  check.wrapped = body.has_value();
  if (body) {
    CheckLostCharset(path, text, *body, facts, wrapping, check.findings);
    CheckLost(path, *body, facts, wrapping, base, check.findings);
  } else {
    // With no body found the page is copied whole, so it loses nothing and the two checks for
    // losses are skipped.
    check.findings.push_back(
        {path, facts.body ? facts.body->line : 0u, "body",
         "no <body>...</body> the build can read: the page is copied as it "
         "is, without the templates"});
  }
  // For a page that is copied whole, the range covers the entire text, so links, anchors and maps
  // in its head count as well.
  const TextRange kept = body.value_or(TextRange{0, text.size()});
  if (reader) {
    CheckReader({path, text, kept.begin, kept.end,
                 body ? PagePart::Role::kBody : PagePart::Role::kWhole, base},
                facts.reader, rules, &wrapping.reader, check.findings);
  }
  // From here on, items are moved out of the facts, so any check that reads links, bases or
  // anchors has to run before its loop. CheckImageMaps can come in between because it reads only
  // usemaps and map names.
  for (HtmlItem& link : facts.links) {
    if (kept.Holds(link.offset)) check.links.push_back(std::move(link));
  }
  for (HtmlItem& base : facts.bases) {
    // A <base> in the head of a wrapped page falls outside the range and is passed over. The loop
    // stops at the first one kept, as a browser goes by the first <base href> of a page.
    if (!kept.Holds(base.offset)) continue;
    check.base = std::move(base);
    break;
  }
  CheckImageMaps(path, facts, kept, check.findings);
  for (HtmlItem& anchor : facts.anchors) {
    // Only the anchor's name is taken along; its line and offset are dropped.
    if (kept.Holds(anchor.offset)) {
      check.anchors.push_back(std::move(anchor.value));
    }
  }
  return check;
}

}  // namespace check
