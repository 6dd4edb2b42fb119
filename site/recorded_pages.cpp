/*
 * Tells from a register's entries which layout they were written in, and deletes the pages of
 * entries the caller does not keep. Both passes only read the register, so positions in `keep`
 * stay matched to its entries throughout. The host hears of a page only once its file is removed.
 */
#include "site/recorded_pages.h"

#include <string>
#include <string_view>

#include "site/build_host.h"
#include "site/file_system.h"
#include "site/listing.h"
#include "site/name_value_list.h"
#include "site/site_layout.h"

namespace site {
namespace {

// The layout an entry can only have been written in, if it tells.
std::optional<Layout> LayoutOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  const std::size_t hash = value.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view category = value.substr(0, hash);
  const std::size_t slash = name.rfind('/');
  const std::string_view folder = slash == std::string_view::npos
                                      ? std::string_view()
                                      : name.substr(0, slash);
  // "b.htm=a#1" tells the flat layout and "a/b.htm=a#1" the folders one. "b.htm=#1" falls through
  // to the next test, where both folder and category are empty, and counts as folders.
  if (slash == std::string_view::npos && !category.empty()) {
    return Layout::kFlat;
  }
  if (folder == category) return Layout::kFolders;
  return std::nullopt;
}

}  // namespace

Layout RecordedLayout(const NameValueList& reg, Layout current) {
  std::optional<Layout> recorded;
  for (std::size_t i = 0; i < reg.Count(); ++i) {
    const std::optional<Layout> layout = LayoutOf(reg.LineAt(i));
    if (!layout) continue;
    if (recorded && *recorded != *layout) return current;
    recorded = layout;
  }
  return recorded.value_or(current);
}

void RemoveRecordedPages(FileSystem& fs, BuildHost& host,
                         const NameValueList& reg, Layout layout,
                         const std::vector<bool>& keep) {
  for (std::size_t i = 0; i < reg.Count(); ++i) {
    // Entries past the end of a shorter `keep` count as not kept.
    if (i < keep.size() && keep[i]) continue;
    const std::string name = reg.NameAt(i);
    const std::size_t slash = name.rfind('/');
    const std::string file =
        slash == std::string::npos ? name : name.substr(slash + 1);
    if (!IsOutputPath(name, layout) || name == kIndexPage ||
        !MatchesPattern(file, kPagePattern)) {
      continue;
    }
    const std::string path = kOutputDir + name;
    if (!IsFile(fs, path)) continue;
    host.AddLogLine("Removing " + path);
    host.ScrollLogToEnd();
    if (!fs.RemoveFile(path)) continue;
    host.PageRemoved(name);
    // The folders the page was the last file of go with it.
    for (std::size_t end = slash; end != std::string::npos && end > 0;
         end = name.rfind('/', end - 1)) {
      // For "a/b/c.htm" this tries "a/b", then "a". A folder that stays ends the climb, as its
      // parents still contain it; `end > 0` stops `end - 1` from wrapping.
      if (!fs.RemoveFolder(kOutputDir + name.substr(0, end))) break;
    }
  }
}

}  // namespace site
