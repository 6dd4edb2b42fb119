#ifndef TARNWELL_CONSOLE_FOLDED_NAME_SET_H_
#define TARNWELL_CONSOLE_FOLDED_NAME_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// A set of page names compared as the register compares them (FoldName),
// small enough for a site of 100,000 pages: the folded names lie back to
// back in one string, and an open-addressed table, at most half full, holds
// where each begins. A name costs its bytes and about two words of table,
// where a node-based set costs it some seventy bytes.
class FoldedNameSet {
 public:
  // Adds `name`; false when a name that folds the same is in the set.
  bool Insert(std::string_view name);
  // Whether a name that folds like `name` is in the set.
  bool Contains(std::string_view name) const;
  std::size_t size() const { return count_; }

 private:
  std::string_view NameAt(std::uint32_t slot_value) const;
  // The slot that holds `folded`, or the empty one where it would go.
  std::size_t SlotOf(std::string_view folded) const;
  void Grow();

  // Each folded name followed by a NUL, which no file name holds.
  std::string names_;
  // Offset + 1 of a name in names_; 0 marks an empty slot. The size is 0 or
  // a power of two.
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace console

#endif  // TARNWELL_CONSOLE_FOLDED_NAME_SET_H_
