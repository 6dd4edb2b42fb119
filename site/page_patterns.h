#ifndef TARNWELL_SITE_PAGE_PATTERNS_H_
#define TARNWELL_SITE_PAGE_PATTERNS_H_

// The fixed patterns of page and index composition (syntax: regex.h). The
// comment beside each gives its plain form, which finds the same matches.
//
// (*COMMIT) keeps each search linear: a match at a later "<title>" (or after
// a later ">", or at a later keywords element) would need a closing that the
// first one reaches too, so when the first fails none can succeed, and
// retrying every later one would cost time quadratic in the page. The split
// can only match at the value's start.

namespace site {

// "<title>(.*?)</title>", case-insensitive, in the source page.
inline constexpr char kTitlePattern[] = "<title>(*COMMIT)(.*?)</title>";

// "<meta name="keywords" content="([^"]*)"[^>]*>", case-insensitive: the
// keywords end at the attribute's closing quote, the element at the next
// ">" after it, so an element closed by "/>" does not run on into the head.
inline constexpr char kKeywordsPattern[] =
    "<meta name=\"keywords\" content=\"(*COMMIT)([^\"]*)\"[^>]*>";

// "<body.*?>(.*?)</body>", case-insensitive.
inline constexpr char kBodyPattern[] =
    "<body(*COMMIT).*?>(*COMMIT)(.*?)</body>";

// kBodyPattern in two searches, which find the same: the opening tag, then
// the first "</body>" after it. The pattern's lazy group steps through the
// body a byte at a time, a search for the fixed end tag skips ahead: on a
// page of a few kilobytes that is ten times faster.
inline constexpr char kBodyOpenPattern[] = "<body(*COMMIT).*?>";
inline constexpr char kBodyEndPattern[] = "</body>";

// "<title>.*?</title>", case-sensitive, in the composed page.
inline constexpr char kTitleElementPattern[] = "<title>(*COMMIT).*?</title>";

// "</head>" and "###date###", case-sensitive, in the composed page.
inline constexpr char kHeadEndPattern[] = "</head>";
inline constexpr char kDateMarkerPattern[] = "###date###";

// "(.*?)#(.*)", in a register value: category and title.
inline constexpr char kCategoryTitlePattern[] = "^(.*?)#(.*)";

}  // namespace site

#endif  // TARNWELL_SITE_PAGE_PATTERNS_H_
