#ifndef TARNWELL_FUZZ_PIECE_TEXT_H_
#define TARNWELL_FUZZ_PIECE_TEXT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <span>
#include <string>

// A text of up to six pieces chosen by the fuzzer: a target lists the pieces
// that matter to its rules, so short inputs reach the interesting cases.
inline std::string PieceText(FuzzedDataProvider& input,
                             std::span<const std::string> pieces) {
  std::string text;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    text += pieces[input.ConsumeIntegralInRange<std::size_t>(
        0, pieces.size() - 1)];
  }
  return text;
}

#endif  // TARNWELL_FUZZ_PIECE_TEXT_H_
