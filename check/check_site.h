#ifndef TARNWELL_CHECK_CHECK_SITE_H_
#define TARNWELL_CHECK_CHECK_SITE_H_

// The site checker: what would go wrong when the site in the working
// directory is built and published, found without building it.

#include <functional>
#include <memory>
#include <vector>

#include "check/external_links.h"
#include "check/finding.h"

namespace site {
class FileSystem;
}

namespace check {

// Reads the site through `fs` as the build would (its listings, patterns,
// name rules and register) and returns every finding, sorted: pages the
// build reads wrongly, names the register or the index cannot hold, the
// state of output/ and the register, and links and fragments that break on
// the published site, whose root is output/. Reads only: it writes, creates
// and deletes nothing. Throws site::Error when the site cannot be checked:
// the build's own texts for a missing input or templates folder and for an
// input folder without categories, and the file-access error of a template
// or page that cannot be read.
//
// `open`, if given, opens another file system on the same disk as `fs`:
// then pages are listed and read on several threads at once, each through
// a file system of its own. Without it they share `fs`, one call at a time.
//
// `external`, if given, receives the settings of tarnwell.toml that say how
// to check links to other web sites, and, when it then Wanted() them, every
// such link.
using FileSystemOpener = std::function<std::unique_ptr<site::FileSystem>()>;
std::vector<Finding> CheckSite(site::FileSystem& fs,
                               FileSystemOpener open = nullptr,
                               ExternalLinks* external = nullptr);

}  // namespace check

#endif  // TARNWELL_CHECK_CHECK_SITE_H_
