/*
 * Checks how a Range header is answered and how several ranges are framed in one body. AnswerRange
 * takes the header and the file's size and gives the kind of answer with its ranges, sorted and
 * merged. MultipartPieces then lays such ranges out as text pieces and file pieces in turn, and
 * BodyLength adds up what they will send.
 */
#include "preview/byte_ranges.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace preview {
namespace {

using Kind = RangeAnswer::Kind;

// Positions count from 0 and both ends are included, so in these 100 bytes "bytes=90-" and
// "bytes=-10" both give 90 to 99. An end past the file is cut to 99, and a range starting at 100
// or later is dropped; only when none is left is the answer kUnsatisfiable. One malformed part, as
// in "bytes=0-9,x", makes the whole header count for nothing. Eight separate ranges are still
// answered in parts, nine give the whole file.
TEST(AnswerRangeTest, TakesMergesOrIgnoresTheRangesAsked) {
  struct Case {
    const char* header;
    Kind kind;
    std::vector<ByteRange> ranges;
  } cases[] = {
      {"", Kind::kWhole, {}},
      {"bytes=0-9", Kind::kPartial, {{0, 9}}},
      {"BYTES=0-9", Kind::kPartial, {{0, 9}}},
      {"bytes=90-", Kind::kPartial, {{90, 99}}},
      {"bytes=-10", Kind::kPartial, {{90, 99}}},
      {"bytes=-1000", Kind::kPartial, {{0, 99}}},
      {"bytes=50-1000", Kind::kPartial, {{50, 99}}},
      {"bytes=0-99999999999999999999999", Kind::kPartial, {{0, 99}}},
      {"bytes=0-9, 20-29", Kind::kPartial, {{0, 9}, {20, 29}}},
      {"bytes=20-29,0-9", Kind::kPartial, {{0, 9}, {20, 29}}},
      {"bytes=0-9,5-14", Kind::kPartial, {{0, 14}}},
      {"bytes=0-9,10-19", Kind::kPartial, {{0, 19}}},  // touching
      {"bytes=0-9,,\t,20-29", Kind::kPartial, {{0, 9}, {20, 29}}},
      {"bytes=0-9,200-300", Kind::kPartial, {{0, 9}}},  // one past the end
      {"bytes=100-", Kind::kUnsatisfiable, {}},
      {"bytes=100-200,300-", Kind::kUnsatisfiable, {}},
      {"bytes=-0", Kind::kUnsatisfiable, {}},
      {"bytes=99999999999999999999999-", Kind::kUnsatisfiable, {}},
      {"bytes=9-0", Kind::kWhole, {}},
      {"bytes=a-b", Kind::kWhole, {}},
      {"bytes=0-9,x", Kind::kWhole, {}},
      {"bytes=", Kind::kWhole, {}},
      {"bytes=-", Kind::kWhole, {}},
      {"bytes 0-9", Kind::kWhole, {}},
      {"items=0-9", Kind::kWhole, {}},
      {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14",
       Kind::kPartial,
       {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}}},
      {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16", Kind::kWhole, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const RangeAnswer answer = AnswerRange(c.header, 100);
    EXPECT_EQ(c.kind, answer.kind);
    EXPECT_EQ(c.ranges, answer.ranges);
  }
  // An empty file has no last position, so no range fits it, not even one from 0.
  EXPECT_EQ(Kind::kUnsatisfiable, AnswerRange("bytes=0-", 0).kind);
  EXPECT_EQ(Kind::kUnsatisfiable, AnswerRange("bytes=-5", 0).kind);
}

TEST(AnswerRangeTest, ManyRangesCostNoMoreThanTheirMergedParts) {
  std::string same = "bytes=0-99";
  // 3001 equal ranges end as one, so the limit on the number of parts must be counted after
  // merging.
  for (int i = 0; i < 3000; ++i) same += ",0-99";
  const RangeAnswer answer = AnswerRange(same, 1000);
  EXPECT_EQ(Kind::kPartial, answer.kind);
  EXPECT_EQ(std::vector<ByteRange>({{0, 99}}), answer.ranges);
}

TEST(MultipartPiecesTest, FramesEachRangeBetweenBoundaries) {
  const std::vector<BodyPiece> pieces =
      MultipartPieces({{0, 4}, {10, 19}}, 100, "text/css", "B");
  ASSERT_EQ(5u, pieces.size());
  EXPECT_EQ(
      "--B\r\nContent-Type: text/css\r\nContent-Range: bytes 0-4/100"
      "\r\n\r\n",
      pieces[0].text);
  // A piece without text stands for bytes of the file, given by offset and length: 0-4 includes
  // both ends and so is 5 bytes long.
  EXPECT_EQ("", pieces[1].text);
  EXPECT_EQ(0u, pieces[1].offset);
  EXPECT_EQ(5u, pieces[1].length);
  EXPECT_EQ(
      "\r\n--B\r\nContent-Type: text/css\r\nContent-Range: bytes "
      "10-19/100\r\n\r\n",
      pieces[2].text);
  EXPECT_EQ(10u, pieces[3].offset);
  EXPECT_EQ(10u, pieces[3].length);
  EXPECT_EQ("\r\n--B--\r\n", pieces[4].text);
  EXPECT_EQ(pieces[0].text.size() + 5 + pieces[2].text.size() + 10 +
                pieces[4].text.size(),
            BodyLength(pieces));
}

}  // namespace
}  // namespace preview
