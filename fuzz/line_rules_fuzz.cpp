// The line rules of LoadTextFile against a byte-at-a-time model of them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/text_file.h"

namespace {

// Every LF ends a line and every CR is dropped; a Ctrl-Z at a line's start
// ends the text, one inside a line drops the rest of that line.
std::string ModelLines(std::string_view bytes) {
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\x1A') {
      if (bytes[i] != '\r') text.push_back(bytes[i]);
      ++i;
    }
    text.append("\r\n");
    while (i < bytes.size() && bytes[i] != '\n') ++i;
    if (i < bytes.size()) ++i;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = site::ToCrLfLines(bytes);
  if (text != ModelLines(bytes)) std::abort();
  // The result is in the form it describes: it reads back as itself.
  if (site::ToCrLfLines(text) != text) std::abort();
  return 0;
}
