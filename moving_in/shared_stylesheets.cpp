/*
 * Finds the stylesheets that more than half of a set of pages link. AddPage resolves a page's
 * links against its folder and counts pages per path; Shared filters those paths by the page
 * total, so it belongs after the last AddPage.
 */
#include "moving_in/shared_stylesheets.h"

#include <unordered_set>

#include "check/html_scan.h"
#include "check/link_target.h"

namespace moving_in {

void SharedStylesheets::AddPage(std::string_view path, std::string_view text) {
  ++pages_;
  const std::size_t slash = path.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::unordered_set<std::string> linked;
  for (const check::HtmlItem& sheet : check::ScanHtml(text).stylesheets) {
    if (sheet.value.empty()) continue;  // a <style> element
    const check::LinkTarget target = check::ResolveLink(sheet.value, folder);
    if (target.kind != check::LinkKind::kPath || target.above_root ||
        target.folder || !linked.insert(target.path).second) {
      continue;
    }
    const auto [count, fresh] = pages_linking_.try_emplace(target.path, 0);
    if (fresh) order_.push_back(target.path);
    ++count->second;
  }
}

std::vector<std::string> SharedStylesheets::Shared() const {
  std::vector<std::string> shared;
  for (const std::string& path : order_) {
    // Doubling keeps the test strict and in whole numbers: 2 of 4 pages gives 4 > 4, not shared,
    // and 3 of 4 gives 6 > 4.
    if (2 * pages_linking_.at(path) > pages_) shared.push_back(path);
  }
  return shared;
}

}  // namespace moving_in
