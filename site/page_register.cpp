#include "site/page_register.h"

#include <cstddef>
#include <string>

#include "site/file_system.h"

namespace site {
namespace {

// A line break written into the register file would split the entry at the
// next load, so the title keeps one space in its place.
std::string OneLineTitle(const std::string& title) {
  std::string line;
  line.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '\r') {
      if (i + 1 < title.size() && title[i + 1] == '\n') ++i;
      line += ' ';
    } else if (c == '\n') {
      line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

void RecordPage(NameValueList& reg, const std::string& file_name,
                const std::string& category, const std::string& title) {
  const std::string value = category + "#" + OneLineTitle(title);
  // The test is on the presence of a line, not on its value: a hand-edited
  // "x.html=" is updated in place instead of gaining a duplicate at each
  // rebuild.
  if (reg.HasName(file_name)) {
    reg.SetValueOf(file_name, value);
  } else {
    reg.AddLine(file_name + "=" + value);
  }
}

void PruneRegister(NameValueList& reg, FileSystem& fs,
                   const std::string& output_dir) {
  reg.RemoveUnless([&](std::size_t i) {
    const std::string name = reg.NameAt(i);
    // The empty name would make the path of the output folder itself.
    return !name.empty() && fs.IsFile(output_dir + name);
  });
}

}  // namespace site
