#ifndef TARNWELL_TESTS_SUPPORT_LIST_LINES_H_
#define TARNWELL_TESTS_SUPPORT_LIST_LINES_H_

#include <string>
#include <vector>

#include "site/name_value_list.h"

namespace site {

// A list holding `lines` in order, added as they stand.
inline NameValueList ListOf(const std::vector<std::string>& lines) {
  NameValueList list;
  for (const std::string& line : lines) list.AddLine(line);
  return list;
}

// The lines of `list`, in order, for comparing a whole list at once.
inline std::vector<std::string> LinesOf(const NameValueList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    lines.emplace_back(list.LineAt(i));
  }
  return lines;
}

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_LIST_LINES_H_
