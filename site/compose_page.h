#ifndef TARNWELL_SITE_COMPOSE_PAGE_H_
#define TARNWELL_SITE_COMPOSE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "site/calendar_date.h"

namespace site {

// The title recorded for a page that has none.
inline constexpr char kNoTitlePlaceholder[] =
    "(This document has no TITLE section!)";

struct ComposedPage {
  std::string text;      // the output page
  std::string title;     // the source's title, or kNoTitlePlaceholder
  std::string keywords;  // empty when the source has none
  bool titleFound = false;
  // The source has a body, which went into the templates; without one the
  // source is the page as it stands.
  bool bodyFound = false;
};

// The inner text of `page`'s body: from the first ">" after the first
// "<body" (letter case ignored) to the first "</body>" after that, as
// kBodyPattern's group finds it; nothing when either is missing.
std::optional<std::string_view> FindBody(std::string_view page);

// Builds an output page: the source's body wrapped in header, article and
// footer, its title put into every title element, a head block with title,
// keywords and `category` before every "</head>", and "###date###" replaced
// by `today` as dd-mm-yyyy. The keywords are the content attribute of the
// first <meta name="keywords" content="..."> up to its closing quote. A
// source without a body is used as it stands.
// Texts are bytes: nothing is trimmed, escaped or decoded. Never fails.
ComposedPage ComposePage(const std::string& source, const std::string& header,
                         const std::string& article, const std::string& footer,
                         const std::string& category,
                         const CalendarDate& today);

}  // namespace site

#endif  // TARNWELL_SITE_COMPOSE_PAGE_H_
