/*
 * Tallies which stylesheets and which lang values the pages given to AddPage use, then names those
 * that a strict majority share. Add the pages before asking: both queries compare their counts
 * with the number of pages seen so far.
 */
#include "moving_in/shared_head.h"

#include <unordered_set>

#include "check/html_scan.h"
#include "check/link_target.h"

namespace moving_in {

void SharedHead::AddPage(std::string_view path, std::string_view text) {
  ++pages_;
  const std::size_t slash = path.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::unordered_set<std::string> linked;
  const check::HtmlFacts facts = check::ScanHtml(
      text, check::ScanInput::kMarkupOnly, check::ScanFor::kLinksAndReader);
  if (facts.reader.html && facts.reader.html->lang &&
      !facts.reader.html->lang->empty()) {
    ++pages_of_lang_[*facts.reader.html->lang];
  }
  for (const check::HtmlItem& sheet : facts.stylesheets) {
    if (sheet.value.empty()) continue;  // a <style> element
    const check::LinkTarget target = check::ResolveLink(sheet.value, folder);
    // Two links of one page that resolve to the same path add 1, not 2, so the count stays a
    // number of pages.
    if (target.kind != check::LinkKind::kPath || target.above_root ||
        target.folder || !linked.insert(target.path).second) {
      continue;
    }
    const auto [count, fresh] = pages_linking_.try_emplace(target.path, 0);
    if (fresh) order_.push_back(target.path);
    ++count->second;
  }
}

std::vector<std::string> SharedHead::Stylesheets() const {
  std::vector<std::string> shared;
  for (const std::string& path : order_) {
    if (2 * pages_linking_.at(path) > pages_) shared.push_back(path);
  }
  return shared;
}

std::string SharedHead::Lang() const {
  // A page adds to one lang at most, so no two can pass half, and the map's unordered walk cannot
  // change the answer.
  for (const auto& [lang, pages] : pages_of_lang_) {
    if (2 * pages > pages_) return lang;
  }
  return {};
}

}  // namespace moving_in
