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
// each item's line, chains the items of each line and counts their bytes;
// Finish then writes the lines one after another at their final size. The
// lines are those that, for each item,
// list.SetValueOf(category, list.ValueOf(category) + item) would give.
class CategoryLines {
 public:
  explicit CategoryLines(std::size_t entries) { items_.reserve(entries); }

  // The item of entry `entry` (linking `name`, showing `title`) goes to the
  // line of `category`.
  void Add(std::size_t entry, std::string_view category,
           std::string_view name, std::string_view title) {
    const std::size_t line_index = LineFor(category);
    Line& line = lines_[line_index];
    const std::size_t item = items_.size();
    items_.push_back(Item{entry, title.size(), kNone});
    if (line.last == kNone) {
      line.first = item;
    } else {
      items_[line.last].next = item;
    }
    line.last = item;
    line.size += kItemOpen.size() + name.size() + kItemMiddle.size() +
                 title.size() + kItemClose.size();
  }

  // `entries` must be the list passed to the calls of Add.
  NameValueList Finish(const NameValueList& entries) && {
    std::size_t bytes = 0;
    for (const Line& line : lines_) {
      bytes += line.name.size() + 1 + line.lead.size() + line.size;
    }
    NameValueList list;
    list.Reserve(lines_.size(), bytes);
    std::string text;
    for (const Line& line : lines_) {
      text.clear();
      text.reserve(line.name.size() + 1 + line.lead.size() + line.size);
      text.append(line.name).append("=").append(line.lead);
      for (std::size_t item = line.first; item != kNone;
           item = items_[item].next) {
        const std::string_view entry = entries.LineAt(items_[item].entry);
        text.append(kItemOpen)
            .append(entry.substr(0, entry.find('=')))
            .append(kItemMiddle)
            .append(entry.substr(entry.size() - items_[item].title_size))
            .append(kItemClose);
      }
      list.AddLine(text);
    }
    return list;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Line {
    std::string name;  // as last written
    std::string lead;  // what stands before the first item
    std::size_t size = 0;  // of the items
    std::size_t first = kNone;  // the line's items, chained through `next`
    std::size_t last = kNone;
  };
  struct Item {
    std::size_t entry;
    std::size_t title_size;  // the title ends its entry's line
    std::size_t next;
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

std::optional<std::string> ComposeIndex(
    const NameValueList& categories, const std::string& header,
    const std::string& footer, const std::string& before,
    const std::string& after, RunControl& run,
    std::optional<std::string_view> top_heading) {
  // The line of the pages directly in input/, taken first: "=" then its
  // items.
  std::optional<std::size_t> top;
  std::string heading;
  if (top_heading) {
    for (std::size_t i = 0; i < categories.Count() && !top; ++i) {
      if (categories.LineAt(i).starts_with('=')) top = i;
    }
    for (const char c : *top_heading) {
      switch (c) {
        case '&':
          heading += "&amp;";
          break;
        case '<':
          heading += "&lt;";
          break;
        case '>':
          heading += "&gt;";
          break;
        default:
          heading += c;
      }
    }
  }
  // Sized once: grown by doubling, the page of a large site would take up
  // to three times its size while it is copied.
  std::size_t size = header.size() + before.size() + after.size() +
                     footer.size() + heading.size();
  for (std::size_t i = 0; i < categories.Count(); ++i) {
    const NameAndValue line = SplitLine(categories, i);
    size += kBlockOpen.size() + line.name.size() + kBlockHeading.size() +
            line.value.size() + kBlockClose.size();
  }
  std::string text;
  text.reserve(size);
  text.append(header).append(before);
  const auto append_block = [&](std::string_view name, std::string_view items) {
    text.append(kBlockOpen)
        .append(name)
        .append(kBlockHeading)
        .append(items)
        .append(kBlockClose);
  };
  if (top) {
    if (!run.StillRunning()) return std::nullopt;
    append_block(heading, SplitLine(categories, *top).value);
    run.PumpMessages();
  }
  for (std::size_t i = 0; i < categories.Count(); ++i) {
    if (i == top) continue;
    if (!run.StillRunning()) return std::nullopt;
    const NameAndValue line = SplitLine(categories, i);
    append_block(line.name, line.value);
    run.PumpMessages();
  }
  text.append(after).append(footer);
  return text;
}

}  // namespace site
