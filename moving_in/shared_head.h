#ifndef TARNWELL_MOVING_IN_SHARED_HEAD_H_
#define TARNWELL_MOVING_IN_SHARED_HEAD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moving_in {

// What most pages of a site have in their head, for a header template
// that every page then carries: the stylesheets they link and the
// language their <html> gives.
class SharedHead {
 public:
  // Counts the stylesheets the page at `path` below the site's root
  // ("guide/a.html") links, each once, by the path below the root it
  // leads to (links out of the site are not counted), and its lang.
  void AddPage(std::string_view path, std::string_view text);

  // The stylesheets more than half of the pages link, as paths below the
  // root, in the order they were first seen.
  std::vector<std::string> Stylesheets() const;

  // The lang more than half of the pages give, or "".
  std::string Lang() const;

 private:
  std::size_t pages_ = 0;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::size_t> pages_linking_;
  std::unordered_map<std::string, std::size_t> pages_of_lang_;
};

}  // namespace moving_in

#endif  // TARNWELL_MOVING_IN_SHARED_HEAD_H_
