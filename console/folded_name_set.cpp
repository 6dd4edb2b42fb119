/*
 * Keeps a set of folded names in an open-addressed table with linear probing, where a slot leads
 * to its text through NameAt().
 */
#include "console/folded_name_set.h"

#include <cstring>
#include <functional>

#include "site/name_value_list.h"

namespace console {

bool FoldedNameSet::Insert(std::string_view name) {
  const std::string folded = site::FoldName(name);
  // Growing first gives an empty table its 16 slots before SlotOf() needs them; the ninth name
  // makes 18 > 16 and doubles it. The free half also ends every probe.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t slot = SlotOf(folded);
  if (slots_[slot] != 0) return false;
  // Taken before the append, while the size is still the new name's offset.
  slots_[slot] = static_cast<std::uint32_t>(names_.size() + 1);
  names_.append(folded).push_back('\0');
  ++count_;
  return true;
}

bool FoldedNameSet::Contains(std::string_view name) const {
  return !slots_.empty() && slots_[SlotOf(site::FoldName(name))] != 0;
}

std::string_view FoldedNameSet::NameAt(std::uint32_t slot_value) const {
  const char* name = names_.data() + slot_value - 1;
  return std::string_view(name, std::strlen(name));
}

std::size_t FoldedNameSet::SlotOf(std::string_view folded) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>()(folded) & mask;
  while (slots_[slot] != 0 && NameAt(slots_[slot]) != folded) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void FoldedNameSet::Grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
  for (const std::uint32_t value : old) {
    if (value != 0) slots_[SlotOf(NameAt(value))] = value;
  }
}

}  // namespace console
