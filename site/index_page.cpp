#include "site/index_page.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "site/page_patterns.h"
#include "site/regex.h"
#include "site/run_control.h"

namespace site {

namespace {

const Regex& CategoryTitleRegex() {
  static const Regex regex(kCategoryTitlePattern, CaseMode::kInsensitive);
  return regex;
}

// The category list as it grows: each line split into its name (the text
// before its first "=") and its value. Appending an item to a category must
// not copy the category's whole value, as ValueOf and SetValueOf on the list
// would for every item; that costs time quadratic in the size of a large
// category. Add gives the list those two calls would give, and Finish hands
// it over as a NameValueList.
class CategoryLines {
 public:
  // As list.SetValueOf(category, list.ValueOf(category) + item).
  void Add(const std::string& category, const std::string& item) {
    // Line names hold no "=", so a category that holds one never matches a
    // line: it starts a line of its own, named by its part before the "=".
    const auto found = first_of_name_.find(FoldName(category));
    if (found != first_of_name_.end()) {
      Line& line = lines_[found->second];
      line.name = category;  // the line takes the name as last written
      line.value += item;
      return;
    }
    const std::size_t separator = category.find('=');
    Line line;
    if (separator == std::string::npos) {
      line.name = category;
      line.value = item;
    } else {
      line.name = category.substr(0, separator);
      line.value = category.substr(separator + 1) + "=" + item;
    }
    first_of_name_.try_emplace(FoldName(line.name), lines_.size());
    lines_.push_back(std::move(line));
  }

  NameValueList Finish() && {
    NameValueList list;
    for (Line& line : lines_) {
      line.name.append("=").append(line.value);
      list.AddLine(std::move(line.name));
    }
    return list;
  }

 private:
  struct Line {
    std::string name;
    std::string value;
  };
  std::vector<Line> lines_;
  std::unordered_map<std::string, std::size_t> first_of_name_;
};

}  // namespace

std::optional<NameValueList> GroupByCategory(const NameValueList& entries,
                                             RunControl& run) {
  CategoryLines categories;
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    if (!run.StillRunning()) return std::nullopt;
    auto split = CategoryTitleRegex().Find(entries.ValueAt(i));
    // A value without "#" (only a hand edit makes one) names no category and
    // no title. Listing it would need an invented heading and a link without
    // text, both invisible on the page; such an entry is left out instead.
    if (!split) continue;
    const std::string& category = (*split)[1];
    const std::string& title = (*split)[2];
    std::string item;
    item.append("<li><a href=\"")
        .append(entries.NameAt(i))
        .append("\">")
        .append(title)
        .append("</a></li>\r\n");
    categories.Add(category, item);
  }
  return std::move(categories).Finish();
}

std::optional<std::string> ComposeIndex(const NameValueList& categories,
                                        const std::string& header,
                                        const std::string& footer,
                                        const std::string& before,
                                        const std::string& after,
                                        RunControl& run) {
  std::string text = header + before;
  for (std::size_t i = 0; i < categories.Count(); ++i) {
    if (!run.StillRunning()) return std::nullopt;
    text.append("<h3>").append(categories.NameAt(i)).append("</h3>\r\n");
    text.append("<ul>\r\n").append(categories.ValueAt(i)).append("</ul>\r\n");
    run.PumpMessages();
  }
  text.append(after).append(footer);
  return text;
}

}  // namespace site
