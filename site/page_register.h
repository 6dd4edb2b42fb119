#ifndef TARNWELL_SITE_PAGE_REGISTER_H_
#define TARNWELL_SITE_PAGE_REGISTER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "site/name_value_list.h"
#include "site/page_folders.h"

namespace site {

class FileSystem;

// Records a rebuilt page as file_name=category#title. A line whose name
// matches `file_name` (whatever its value, an empty one included) is
// replaced in its place and takes `file_name` in its letter case as passed;
// otherwise the entry becomes the last line. Each line break in `title`
// (CR LF, CR or LF) and each NUL byte is recorded as one space, so the
// register file keeps one line per entry and loads back whole. Returns the
// entry's position.
std::size_t RecordPage(NameValueList& reg, const std::string& file_name,
                       const std::string& category, const std::string& title);

// Removes, in one pass and keeping the order of the rest, every entry for
// which `output_dir` + its name is not a file. Entries named `index_page`
// (whose output page the index page replaces) and entries whose name is no
// path the build writes in `layout` (IsOutputPath: empty, ".", "..", and
// in the flat layout any name holding "/") are removed without asking
// `fs`. An entry whose position is set in `present` (a page
// the run has just written or found current) is kept without asking `fs`
// again. Returns the positions the kept entries had before, in order.
std::vector<std::size_t> PruneRegister(NameValueList& reg, FileSystem& fs,
                                       const std::string& output_dir,
                                       std::string_view index_page,
                                       const std::vector<bool>& present = {},
                                       Layout layout = Layout::kFlat);

// Whether a page found now in the folder `category` was moved there from
// another category: its entry's value `value` ("category#title") holds it
// under another category, and `holds(old)` says that folder no longer holds
// a page of its name. A page of the same name in two categories is not
// moved, nor is an entry without "#". Since a category's name may hold "#",
// each "#" of `value` is tried as the end of the old category.
bool IsMovedPage(std::string_view value, std::string_view category,
                 const std::function<bool(std::string_view)>& holds);

}  // namespace site

#endif  // TARNWELL_SITE_PAGE_REGISTER_H_
