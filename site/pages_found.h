#ifndef TARNWELL_SITE_PAGES_FOUND_H_
#define TARNWELL_SITE_PAGES_FOUND_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace site {

class NameValueList;

// The pages a run found, in order, kept compactly (a few words and the name
// each) until the register is final: only then does the run know, of
// several pages of one name (as the register compares names), which one it
// built, since the output page holds the last one rebuilt.
class PagesFound {
 public:
  // Notes the page `name` (its file name) found in the run's category
  // number `category`,
  // with the register line that records its name, if one does, and whether
  // it was rebuilt.
  void Add(std::uint32_t category, std::string_view name,
           std::optional<std::size_t> line, bool rebuilt);

  std::size_t size() const { return pages_.size(); }
  std::uint32_t CategoryOf(std::size_t page) const {
    return pages_[page].category;
  }
  std::string_view NameOf(std::size_t page) const {
    return std::string_view(names_).substr(pages_[page].name_at,
                                           pages_[page].name_size);
  }
  bool Rebuilt(std::size_t page) const { return pages_[page].rebuilt; }

  // A page whose output page another page of its name holds.
  struct Hidden {
    std::size_t page;
    std::size_t by;  // the page built: the one `reg` records, else the
                     // first found of that name
  };
  struct Resolution {
    std::vector<Hidden> hidden;  // in the order the pages were found
    // Lines of `reg` with a name that no page found has.
    std::size_t lines_without_source = 0;
  };

  // Settles against `reg`, the register as the run saves it, which is the
  // register the pages were noted with after a pruning that kept, in order,
  // the lines at `kept_lines`. `category_names[c]` is category c's name;
  // the register names a page of category c by `name_prefixes[c]` and its
  // file name.
  Resolution Resolve(const NameValueList& reg,
                     const std::vector<std::size_t>& kept_lines,
                     const std::vector<std::string_view>& category_names,
                     const std::vector<std::string_view>& name_prefixes) const;

 private:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  static constexpr std::uint32_t kNoNotedLine = 0xFFFFFFFF;
  // 16 bytes a page, besides its name.
  struct Page {
    std::uint32_t category;
    std::uint32_t name_at;     // in names_
    std::uint32_t noted_line;  // kNoNotedLine for none
    std::uint32_t name_size : 31;
    std::uint32_t rebuilt : 1;
  };
  // Whether page `page` is the one line `line` of `reg` records: its name
  // as written and its category.
  bool IsRecorded(std::size_t page, const NameValueList& reg, std::size_t line,
                  const std::vector<std::string_view>& category_names,
                  const std::vector<std::string_view>& name_prefixes) const;

  std::vector<Page> pages_;
  std::string names_;  // each page's name, back to back
};

}  // namespace site

#endif  // TARNWELL_SITE_PAGES_FOUND_H_
