#include "site/index_page.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

constexpr std::string_view kItemOpen = "<li><a href=\"";
constexpr std::string_view kItemMiddle = "\">";
constexpr std::string_view kItemClose = "</a></li>\r\n";

// The category list's lines, made in two passes so that no text is copied
// or grown more than once: Add (one call per entry, in register order) finds
// each item's line and counts its bytes; Finish then writes every line at its
// final size. The lines are those that, for each item,
// list.SetValueOf(category, list.ValueOf(category) + item) would give.
class CategoryLines {
 public:
  explicit CategoryLines(std::size_t entries) { items_.reserve(entries); }

  // The item of entry `entry` (linking `name`, showing `title`) goes to the
  // line of `category`.
  void Add(std::size_t entry, std::string_view category,
           std::string_view name, std::string_view title) {
    const std::size_t size =
        kItemOpen.size() + name.size() + kItemMiddle.size() + title.size() +
        kItemClose.size();
    items_.push_back(Item{entry, LineFor(category), title.size()});
    lines_[items_.back().line].size += size;
  }

  // `entries` must be the list passed to the calls of Add.
  NameValueList Finish(const NameValueList& entries) && {
    std::vector<std::string> texts(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      texts[i].reserve(line.name.size() + 1 + line.lead.size() + line.size);
      texts[i].append(line.name).append("=").append(line.lead);
    }
    for (const Item& item : items_) {
      const std::string& entry = entries.LineAt(item.entry);
      const std::string_view name =
          std::string_view(entry).substr(0, entry.find('='));
      const std::string_view title =
          std::string_view(entry).substr(entry.size() - item.title_size);
      texts[item.line]
          .append(kItemOpen)
          .append(name)
          .append(kItemMiddle)
          .append(title)
          .append(kItemClose);
    }
    NameValueList list;
    for (std::string& text : texts) list.AddLine(std::move(text));
    return list;
  }

 private:
  struct Line {
    std::string name;  // as last written
    std::string lead;  // what stands before the first item
    std::size_t size = 0;  // of the items
  };
  struct Item {
    std::size_t entry;
    std::size_t line;
    std::size_t title_size;  // the title ends its entry's line
  };

  std::size_t LineFor(std::string_view category) {
    const auto found = first_of_name_.find(FoldName(category));
    if (found != first_of_name_.end()) {
      lines_[found->second].name = category;  // the name as last written
      return found->second;
    }
    // Line names hold no "=", so a category that holds one never matches a
    // line: it starts a line of its own, named by its part before the "=",
    // and the rest of it and a "=" stand before the item.
    const std::size_t separator = category.find('=');
    Line line;
    if (separator == std::string_view::npos) {
      line.name = category;
    } else {
      line.name = category.substr(0, separator);
      line.lead.append(category.substr(separator + 1)).append("=");
    }
    first_of_name_.try_emplace(FoldName(line.name), lines_.size());
    lines_.push_back(std::move(line));
    return lines_.size() - 1;
  }

  std::vector<Line> lines_;
  std::vector<Item> items_;
  std::unordered_map<std::string, std::size_t> first_of_name_;
};

// Line i of a list, split at its first "=" as NameAt and ValueAt split it,
// without copying either part.
struct NameAndValue {
  std::string_view name;
  std::string_view value;
};
NameAndValue SplitLine(const NameValueList& list, std::size_t i) {
  const std::string_view line = list.LineAt(i);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

constexpr std::string_view kBlockOpen = "<h3>";
constexpr std::string_view kBlockHeading = "</h3>\r\n<ul>\r\n";
constexpr std::string_view kBlockClose = "</ul>\r\n";

}  // namespace

std::optional<NameValueList> GroupByCategory(const NameValueList& entries,
                                             RunControl& run) {
  CategoryLines categories(entries.Count());
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    if (!run.StillRunning()) return std::nullopt;
    const NameAndValue entry = SplitLine(entries, i);
    auto split = CategoryTitleRegex().Find(entry.value);
    // A value without "#" (only a hand edit makes one) names no category and
    // no title. Listing it would need an invented heading and a link without
    // text, both invisible on the page; such an entry is left out instead.
    if (!split) continue;
    // The title runs to the end of the value, hence of the entry's line.
    categories.Add(i, (*split)[1], entry.name, (*split)[2]);
  }
  return std::move(categories).Finish(entries);
}

std::optional<std::string> ComposeIndex(const NameValueList& categories,
                                        const std::string& header,
                                        const std::string& footer,
                                        const std::string& before,
                                        const std::string& after,
                                        RunControl& run) {
  // Sized once: grown by doubling, the page of a large site would take up
  // to three times its size while it is copied.
  std::size_t size =
      header.size() + before.size() + after.size() + footer.size();
  for (std::size_t i = 0; i < categories.Count(); ++i) {
    const NameAndValue line = SplitLine(categories, i);
    size += kBlockOpen.size() + line.name.size() + kBlockHeading.size() +
            line.value.size() + kBlockClose.size();
  }
  std::string text;
  text.reserve(size);
  text.append(header).append(before);
  for (std::size_t i = 0; i < categories.Count(); ++i) {
    if (!run.StillRunning()) return std::nullopt;
    const NameAndValue line = SplitLine(categories, i);
    text.append(kBlockOpen)
        .append(line.name)
        .append(kBlockHeading)
        .append(line.value)
        .append(kBlockClose);
    run.PumpMessages();
  }
  text.append(after).append(footer);
  return text;
}

}  // namespace site
