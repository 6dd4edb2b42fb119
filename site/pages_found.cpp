#include "site/pages_found.h"

#include <unordered_map>

#include "site/name_value_list.h"

namespace site {

void PagesFound::Add(std::uint32_t category, std::string_view name,
                     std::optional<std::size_t> line, bool rebuilt) {
  // A register of four thousand million lines, or names that long, is out
  // of reach: each would take more memory than a machine has.
  pages_.push_back({category, static_cast<std::uint32_t>(names_.size()),
                    line ? static_cast<std::uint32_t>(*line) : kNoNotedLine,
                    static_cast<std::uint32_t>(name.size()), rebuilt});
  names_.append(name);
}

bool PagesFound::IsRecorded(
    std::size_t page, const NameValueList& reg, std::size_t line,
    const std::vector<std::string_view>& category_names,
    const std::vector<std::string_view>& name_prefixes) const {
  const std::string name = reg.NameAt(line);
  const std::string_view prefix = name_prefixes[pages_[page].category];
  if (!name.starts_with(prefix) ||
      std::string_view(name).substr(prefix.size()) != NameOf(page)) {
    return false;
  }
  const std::string value = reg.ValueAt(line);
  const std::string_view category = category_names[pages_[page].category];
  return value.starts_with(category) && value.size() > category.size() &&
         value[category.size()] == '#';
}

PagesFound::Resolution PagesFound::Resolve(
    const NameValueList& reg, const std::vector<std::size_t>& kept_lines,
    const std::vector<std::string_view>& category_names,
    const std::vector<std::string_view>& name_prefixes) const {
  // Where each line noted went when the register was pruned.
  std::vector<std::size_t> moved_to;
  for (std::size_t i = 0; i < kept_lines.size(); ++i) {
    if (moved_to.size() <= kept_lines[i]) {
      moved_to.resize(kept_lines[i] + 1, kNoLine);
    }
    moved_to[kept_lines[i]] = i;
  }
  const auto line_of = [&](std::size_t page) {
    const std::size_t noted = pages_[page].noted_line;
    return noted != kNoNotedLine && noted < moved_to.size() ? moved_to[noted]
                                                            : kNoLine;
  };

  // The first page of each line, and of each name that no line records;
  // a second page of either marks a name that pages share.
  std::vector<std::size_t> first_of_line(reg.Count(), kNoLine);
  std::vector<bool> shared(reg.Count(), false);
  std::unordered_map<std::string, std::size_t> first_unrecorded;
  std::vector<std::size_t> kept_of(pages_.size(), kNoLine);
  bool any_shared = false;
  for (std::size_t page = 0; page < pages_.size(); ++page) {
    const std::size_t line = line_of(page);
    if (line != kNoLine) {
      if (first_of_line[line] == kNoLine) {
        first_of_line[line] = page;
      } else {
        shared[line] = any_shared = true;
      }
      continue;
    }
    const auto [first, fresh] = first_unrecorded.try_emplace(
        FoldName(std::string(name_prefixes[pages_[page].category]) +
                 std::string(NameOf(page))),
        page);
    if (!fresh) {
      kept_of[page] = first->second;
      any_shared = true;
    }
  }

  Resolution resolution;
  if (any_shared) {
    // Of a line's pages, the one it records; else the first found.
    std::vector<std::size_t> kept_of_line(reg.Count(), kNoLine);
    for (std::size_t page = 0; page < pages_.size(); ++page) {
      const std::size_t line = line_of(page);
      if (line == kNoLine || !shared[line]) continue;
      if (kept_of_line[line] == kNoLine &&
          IsRecorded(page, reg, line, category_names, name_prefixes)) {
        kept_of_line[line] = page;
      }
    }
    for (std::size_t page = 0; page < pages_.size(); ++page) {
      const std::size_t line = line_of(page);
      std::size_t kept = kept_of[page];
      if (line != kNoLine && shared[line]) {
        kept = kept_of_line[line] != kNoLine ? kept_of_line[line]
                                             : first_of_line[line];
      }
      if (kept != kNoLine && kept != page) {
        resolution.hidden.push_back({page, kept});
      }
    }
  }

  for (std::size_t line = 0; line < reg.Count(); ++line) {
    if (first_of_line[line] != kNoLine) continue;
    const std::string name = reg.NameAt(line);
    if (name.empty()) continue;
    // A later line of a name that an earlier line holds too.
    const std::optional<std::size_t> first = reg.PositionOf(name);
    if (first && *first != line && first_of_line[*first] != kNoLine) continue;
    ++resolution.lines_without_source;
  }
  return resolution;
}

}  // namespace site
