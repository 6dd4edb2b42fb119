#ifndef TARNWELL_TESTS_SUPPORT_PAGE_PATTERN_PAIRS_H_
#define TARNWELL_TESTS_SUPPORT_PAGE_PATTERN_PAIRS_H_

#include "site/page_patterns.h"
#include "site/regex.h"

namespace site {

// The composition's patterns carry (*COMMIT) verbs or an anchor for speed;
// each must find exactly what its plain form finds. The unit tests and the
// fuzz target compare them.
struct PatternPair {
  const char* plain;
  const char* tuned;
  CaseMode mode;
};

inline constexpr PatternPair kPatternPairs[] = {
    {"<title>(.*?)</title>", kTitlePattern, CaseMode::kInsensitive},
    {"<meta name=\"keywords\" content=\"([^\"]*)\"[^>]*>", kKeywordsPattern,
     CaseMode::kInsensitive},
    {"<body.*?>(.*?)</body>", kBodyPattern, CaseMode::kInsensitive},
    {"<title>.*?</title>", kTitleElementPattern, CaseMode::kSensitive},
    {"(.*?)#(.*)", kCategoryTitlePattern, CaseMode::kInsensitive},
};

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_PAGE_PATTERN_PAIRS_H_
