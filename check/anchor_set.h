#ifndef TARNWELL_CHECK_ANCHOR_SET_H_
#define TARNWELL_CHECK_ANCHOR_SET_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "check/text_store.h"

namespace check {

// The anchors (ids and <a name>s) of every page, for looking a fragment up
// in its page in constant time: a page may hold hundreds of thousands of
// ids and as many links to them. A page whose anchors are unknown (the
// check could not read it) holds every anchor, so no fragment into it is
// reported.
class AnchorSet {
 public:
  AnchorSet() : anchors_(0, Hash(), Equal{&comparisons_}) {}
  AnchorSet(const AnchorSet&) = delete;
  AnchorSet& operator=(const AnchorSet&) = delete;

  void Add(std::string_view page, std::string_view anchor);
  void AddPageOfUnknownAnchors(std::string_view page);
  bool Contains(std::string_view page, std::string_view anchor) const;

  // How many anchors were compared with another so far: the work the
  // look-ups did beyond hashing, about one a look-up.
  std::size_t comparisons() const { return comparisons_; }

 private:
  // A page and an anchor as one key: the page, a NUL byte (which no page
  // name holds), the anchor; valid until the thread's next call.
  static std::string_view Key(std::string_view page, std::string_view anchor);

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>()(key);
    }
  };
  struct Equal {
    using is_transparent = void;
    std::size_t* count;
    bool operator()(std::string_view a, std::string_view b) const {
      ++*count;
      return a == b;
    }
  };

  mutable std::size_t comparisons_ = 0;
  // Views into keys_: a site's pages hold hundreds of thousands.
  std::unordered_set<std::string_view, Hash, Equal> anchors_;
  TextStore keys_;
  std::unordered_set<std::string> unknown_pages_;
};

}  // namespace check

#endif  // TARNWELL_CHECK_ANCHOR_SET_H_
