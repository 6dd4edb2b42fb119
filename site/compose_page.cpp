/*
 * Builds one output page in memory from a source page and three template pieces. ComposePage takes
 * title and keywords out of the source, joins header, article, the source's body and footer, then
 * runs three replacements over the joined text: title element, head end, date marker. A source in
 * which FindBody finds no body skips the joining but still goes through the replacements. The
 * compiled patterns are the only state that calls share.
 */
#include "site/compose_page.h"

#include <cstdio>
#include <string>
#include <utility>

#include "site/page_patterns.h"
#include "site/regex.h"

namespace site {

namespace {

// Each pattern is compiled once per process, on first use.
const Regex& TitleRegex() {
  static const Regex regex(kTitlePattern, CaseMode::kInsensitive);
  return regex;
}
const Regex& KeywordsRegex() {
  static const Regex regex(kKeywordsPattern, CaseMode::kInsensitive);
  return regex;
}
const Regex& BodyOpenRegex() {
  static const Regex regex(kBodyOpenPattern, CaseMode::kInsensitive);
  return regex;
}
const Regex& BodyEndRegex() {
  static const Regex regex(kBodyEndPattern, CaseMode::kInsensitive);
  return regex;
}
const Regex& TitleElementRegex() {
  static const Regex regex(kTitleElementPattern, CaseMode::kSensitive);
  return regex;
}
const Regex& HeadEndRegex() {
  static const Regex regex(kHeadEndPattern, CaseMode::kSensitive);
  return regex;
}
const Regex& DateMarkerRegex() {
  static const Regex regex(kDateMarkerPattern, CaseMode::kSensitive);
  return regex;
}

// "dd-mm-yyyy", with "-" whatever the locale says.
std::string DateStamp(const CalendarDate& date) {
  char buffer[32];
  // The widths pad with zeros: day 1, month 1, year 1980 gives "01-01-1980".
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", date.day, date.month,
                date.year);
  return buffer;
}

std::string HeadBlock(const std::string& title, const std::string& keywords,
                      const std::string& category) {
  std::string block;
  // The fixed markup comes to 103 characters, so 120 leaves room and the appends need no regrowth.
  block.reserve(title.size() + keywords.size() + category.size() + 120);
  block.append("\t<title>").append(title).append("</title>\r\n");
  block.append("\t<meta name=\"keywords\" content=\"")
      .append(keywords)
      .append("\">\r\n");
  block.append("\t<meta name=\"classification\" content=\"")
      .append(category)
      .append("\">\r\n");
  // Closes the head itself, because the block takes the place of what HeadEndRegex matches.
  block.append("</head>");
  return block;
}

}  // namespace

// The result views the characters of `page`, so it must not outlive them. An empty body gives an
// empty view and still counts as found; nullopt means the opening or the end is missing.
std::optional<std::string_view> FindBody(std::string_view page) {
  const std::optional<RegexSpan> open = BodyOpenRegex().Search(page);
  if (!open) return std::nullopt;
  // Starting after the opening match passes over an end that stands before it; both spans count
  // from the start of `page`.
  const std::optional<RegexSpan> end = BodyEndRegex().Search(page, open->end);
  if (!end) return std::nullopt;
  return page.substr(open->end, end->begin - open->end);
}

ComposedPage ComposePage(const std::string& source, const std::string& header,
                         const std::string& article, const std::string& footer,
                         const std::string& category,
                         const CalendarDate& today) {
  ComposedPage page;

  // An empty title element counts as none.
  if (auto title = TitleRegex().Find(source); title && !(*title)[1].empty()) {
    page.title = std::move((*title)[1]);
    page.titleFound = true;
  } else {
    page.title = kNoTitlePlaceholder;
  }

  if (auto keywords = KeywordsRegex().Find(source)) {
    page.keywords = std::move((*keywords)[1]);
  }

  std::string text;
  if (const std::optional<std::string_view> inner = FindBody(source)) {
    text.reserve(header.size() + article.size() + inner->size() +
                 footer.size());
    text.append(header).append(article).append(*inner).append(footer);
    page.bodyFound = true;
  } else {
    text = source;
  }

  // Each step searches what the step before produced, its insertions
  // included: a "###date###" inside the title becomes the date too.
  text = TitleElementRegex().ReplaceAll(std::move(text),
                                        "<title>" + page.title + "</title>");
  text = HeadEndRegex().ReplaceAll(
      std::move(text), HeadBlock(page.title, page.keywords, category));
  page.text = DateMarkerRegex().ReplaceAll(std::move(text), DateStamp(today));
  return page;
}

}  // namespace site
