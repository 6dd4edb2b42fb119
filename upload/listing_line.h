#ifndef TARNWELL_UPLOAD_LISTING_LINE_H_
#define TARNWELL_UPLOAD_LISTING_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upload {

// One entry of a folder listing in the form of `ls -l`, as SFTP servers
// give it: "-rw-r--r--    1 ann  ann   1234 Dec 18 12:00 a b.html".
struct ListingLine {
  char type = '-';  // '-' a file, 'd' a folder, 'l' a link, ...
  std::uint64_t size = 0;
  std::string name;
};

// The entry `line` describes; nothing when it is not in that form.
std::optional<ListingLine> ParseListingLine(std::string_view line);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_LISTING_LINE_H_
