#ifndef TARNWELL_SITE_INDEX_PAGE_H_
#define TARNWELL_SITE_INDEX_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "site/name_value_list.h"

namespace site {

class RunControl;

// Gathers one list of links per category from the register's entries
// (file name = category "#" title), in register order; categories match
// without regard to letter case. Checks `run` before each entry and gives
// nothing when the run has stopped.
std::optional<NameValueList> GroupByCategory(const NameValueList& entries,
                                             RunControl& run);

// The index page: header, before, one heading and list per category, after,
// footer. With `top_heading` (the folders layout), the pages directly in
// input/ (category "") come first, under that heading: plain text, written
// escaped for HTML. Checks `run` before each category and pumps after each;
// gives nothing when the run has stopped.
std::optional<std::string> ComposeIndex(
    const NameValueList& categories, const std::string& header,
    const std::string& footer, const std::string& before,
    const std::string& after, RunControl& run,
    std::optional<std::string_view> top_heading = std::nullopt);

}  // namespace site

#endif  // TARNWELL_SITE_INDEX_PAGE_H_
