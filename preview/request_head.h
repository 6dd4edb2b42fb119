#ifndef TARNWELL_PREVIEW_REQUEST_HEAD_H_
#define TARNWELL_PREVIEW_REQUEST_HEAD_H_

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace preview {

// What the head of a request needs before the HTTP library reads it.
struct HeadScreening {
  // Two Content-Length headers that differ: a request no two readers would
  // agree on the end of, answered 400 and the connection closed.
  bool conflicting_lengths = false;
  // The lines (offset and length in the head, "\r\n" included) of Range
  // headers to leave out: of another unit than bytes, or malformed. HTTP
  // says to ignore such a header and send the whole file; the library
  // would answer 416.
  std::vector<std::pair<std::size_t, std::size_t>> ignored_ranges;
};

// Screens `head`, a request line and headers up to the blank line.
HeadScreening ScreenRequestHead(std::string_view head);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_REQUEST_HEAD_H_
