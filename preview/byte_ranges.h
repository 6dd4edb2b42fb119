#ifndef TARNWELL_PREVIEW_BYTE_RANGES_H_
#define TARNWELL_PREVIEW_BYTE_RANGES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// Bytes `first` to `last` of a file, both included.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const ByteRange&) const = default;
};

// How to answer a request's Range header for a file of some size.
struct RangeAnswer {
  enum class Kind {
    kWhole,          // 200 with the whole file: no Range, or one ignored
    kPartial,        // 206 with `ranges`
    kUnsatisfiable,  // 416: no range starts inside the file
  };
  Kind kind = Kind::kWhole;
  // For kPartial: in file order, none overlapping or touching another.
  std::vector<ByteRange> ranges;
};

// More ranges than this, once merged, get the whole file: a few parts
// serve any real client, and each part costs headers and a seek.
inline constexpr std::size_t kMaxRanges = 8;

// The answer to the Range header value `header` ("" when there is none) for
// a file of `size` bytes. "bytes=" ranges of the forms "A-B", "A-" and
// "-N" are taken, B past the end meaning the end; ranges that overlap or
// touch are merged. A header of another unit or with a malformed range is
// ignored (kWhole), as are more than kMaxRanges merged ranges.
RangeAnswer AnswerRange(std::string_view header, std::uint64_t size);

// "bytes 0-499/1234" for the Content-Range header.
std::string ContentRange(const ByteRange& range, std::uint64_t size);

// One piece of a multipart/byteranges body: `text` as it is, or when `text`
// is empty, `length` bytes of the file from `offset`.
struct BodyPiece {
  std::string text;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The body of a 206 answer with several ranges of a file of `size` bytes
// and type `content_type`: each range after a part header, parts between
// `boundary` lines. The pieces are sent one after another; the body is
// never put together in memory.
std::vector<BodyPiece> MultipartPieces(const std::vector<ByteRange>& ranges,
                                       std::uint64_t size,
                                       std::string_view content_type,
                                       std::string_view boundary);

// The length of the body that `pieces` make.
std::uint64_t BodyLength(const std::vector<BodyPiece>& pieces);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_BYTE_RANGES_H_
