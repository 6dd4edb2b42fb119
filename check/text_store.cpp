#include "check/text_store.h"

#include <algorithm>

namespace check {

TextStore::Ref TextStore::Keep(std::string_view text) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  // A block is filled up to the room it was made with, so it never moves.
  if (blocks_.empty() ||
      blocks_.back().capacity() - blocks_.back().size() < text.size()) {
    blocks_.emplace_back().reserve(std::max(kBlock, text.size()));
  }
  std::string& block = blocks_.back();
  const Ref ref{static_cast<std::uint32_t>(blocks_.size() - 1),
                static_cast<std::uint32_t>(block.size()),
                static_cast<std::uint32_t>(text.size())};
  block.append(text);
  return ref;
}

}  // namespace check
