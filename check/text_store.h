#ifndef TARNWELL_CHECK_TEXT_STORE_H_
#define TARNWELL_CHECK_TEXT_STORE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// Many short texts kept one after another in blocks that never move, so
// that hundreds of thousands can wait without one long string being copied
// each time it grows.
class TextStore {
 public:
  struct Ref {
    std::uint32_t block = 0;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

  Ref Keep(std::string_view text);
  std::string_view Text(Ref ref) const {
    return std::string_view(blocks_[ref.block]).substr(ref.at, ref.size);
  }
  // Gives back the room of `ref`, the text kept last.
  void DropLast(Ref ref) { blocks_[ref.block].resize(ref.at); }
  void Clear() { blocks_.clear(); }

 private:
  std::vector<std::string> blocks_;
};

}  // namespace check

#endif  // TARNWELL_CHECK_TEXT_STORE_H_
