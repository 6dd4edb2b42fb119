// The live preview's reading of two request headers: AnswerRange against
// the rules of its answer, and AllowedHosts against names it must refuse.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "preview/allowed_hosts.h"
#include "preview/byte_ranges.h"

namespace preview {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRanges(const std::string& header, std::uint64_t size) {
  const RangeAnswer answer = AnswerRange(header, size);
  if (answer.kind != RangeAnswer::Kind::kPartial) {
    Check(answer.ranges.empty());
    return;
  }
  // Inside the file, in order, apart, and few: the answer never sends a
  // byte twice nor more parts than allowed.
  Check(!answer.ranges.empty() && answer.ranges.size() <= kMaxRanges);
  for (std::size_t i = 0; i < answer.ranges.size(); ++i) {
    const ByteRange& range = answer.ranges[i];
    Check(range.first <= range.last && range.last < size);
    if (i > 0) Check(answer.ranges[i - 1].last + 1 < range.first);
  }
  const std::vector<BodyPiece> pieces =
      MultipartPieces(answer.ranges, size, "text/html", "b");
  std::uint64_t bytes = 0;
  for (const ByteRange& range : answer.ranges) {
    bytes += range.last - range.first + 1;
  }
  Check(BodyLength(pieces) > bytes);
}

void CheckHost(const std::string& host) {
  const AllowedHosts loopback({"127.0.0.1", "::1"}, {});
  const AllowedHosts everywhere({"0.0.0.0"}, {"box.lan"});
  std::string upper = host;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  Check(loopback.Allows(host) == loopback.Allows(upper));
  Check(everywhere.Allows(host) == everywhere.Allows(upper));
  // A name made of an allowed one and more is a name of someone else's.
  Check(!loopback.Allows(host + ".attacker.example"));
  Check(!everywhere.Allows(host + ".attacker.example"));
  if (loopback.Allows(host)) Check(everywhere.Allows(host));
}

}  // namespace
}  // namespace preview

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint64_t file_size =
      provider.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
  const std::string host = provider.ConsumeRandomLengthString(64);
  const std::string range = provider.ConsumeRemainingBytesAsString();
  preview::CheckRanges(range, file_size);
  preview::CheckRanges("bytes=" + range, file_size);
  preview::CheckHost(host);
  return 0;
}
