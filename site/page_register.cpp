#include "site/page_register.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "site/file_system.h"

namespace site {
namespace {

// A line break written into the register file would split the entry at the
// next load, and a NUL would end the loaded data there, losing every later
// entry; so `title` goes onto `line` with one space in their place.
void AppendOneLine(std::string& line, const std::string& title) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '\r') {
      if (i + 1 < title.size() && title[i + 1] == '\n') ++i;
      line += ' ';
    } else if (c == '\n' || c == '\0') {
      line += ' ';
    } else {
      line += c;
    }
  }
}

}  // namespace

std::size_t RecordPage(NameValueList& reg, const std::string& file_name,
                       const std::string& category, const std::string& title) {
  std::string value;
  value.reserve(category.size() + title.size() + 1);
  value.append(category).append("#");
  AppendOneLine(value, title);
  // SetValueOf takes the first line of the name whatever its value, so a
  // hand-edited "x.html=" is updated in place instead of gaining a
  // duplicate at each rebuild. The value is never empty.
  return *reg.SetValueOf(file_name, value);
}

std::vector<std::size_t> PruneRegister(NameValueList& reg, FileSystem& fs,
                                       const std::string& output_dir,
                                       std::string_view index_page,
                                       const std::vector<bool>& present,
                                       Layout layout) {
  std::vector<std::size_t> kept;
  kept.reserve(reg.Count());
  reg.RemoveUnless([&](std::size_t i) {
    const std::string name = reg.NameAt(i);
    // A name that no listing can give (a hand edit) would make a path to the
    // output folder itself or out of it: it is never looked up.
    const bool keep =
        IsOutputPath(name, layout) && name != index_page &&
        ((i < present.size() && present[i]) || IsFile(fs, output_dir + name));
    if (keep) kept.push_back(i);
    return keep;
  });
  return kept;
}

bool IsMovedPage(std::string_view value, std::string_view category,
                 const std::function<bool(std::string_view)>& holds) {
  if (value.starts_with(category) && value.substr(category.size(), 1) == "#") {
    return false;
  }
  bool has_category = false;
  for (std::size_t hash = value.find('#'); hash != std::string_view::npos;
       hash = value.find('#', hash + 1)) {
    has_category = true;
    if (holds(value.substr(0, hash))) return false;
  }
  return has_category;
}

}  // namespace site
