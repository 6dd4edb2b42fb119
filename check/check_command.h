#ifndef TARNWELL_CHECK_CHECK_COMMAND_H_
#define TARNWELL_CHECK_CHECK_COMMAND_H_

#include <cstdio>

#include "check/check_site.h"

namespace site {
class FileSystem;
}

namespace check {

// Exit statuses of tarnwell-build --check.
inline constexpr int kNoFindings = 0;
inline constexpr int kFindings = 1;
inline constexpr int kCheckFailed = 2;

// tarnwell-build --check: checks the site in the working directory through
// `fs` and prints each finding as a line of `out`, then their count on
// `err` ("tarnwell-build: 3 findings"); `quiet` leaves out the count. An error
// that stops the check goes to `err`, as the build reports its errors
// ("tarnwell-build: File not found: ./templates/footer.html"). Returns
// kNoFindings, kFindings, or kCheckFailed for an error or a failed write.
// `open` is CheckSite's.
int RunCheckCommand(site::FileSystem& fs, std::FILE* out, std::FILE* err,
                    bool quiet, FileSystemOpener open = nullptr);

}  // namespace check

#endif  // TARNWELL_CHECK_CHECK_COMMAND_H_
