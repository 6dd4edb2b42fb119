#ifndef TARNWELL_SITE_BUILD_SITE_H_
#define TARNWELL_SITE_BUILD_SITE_H_

// Start here: BuildSite is the builder's one command. It turns the pages
// under ./input/<category>/ into the site under ./output/, wrapped in the
// templates of ./templates/, and keeps the page register ./data.txt (the
// names: site_layout.h). What it does is told to its host twice: as log
// lines for people, and as typed events (build_status.h) for programs.

#include <functional>

#include "site/calendar_date.h"

namespace site {

class BuildHost;
class FileSystem;

// One build run in the working directory, reporting to `host`. The host has
// set its running flag and logged the start. Rebuilds every page whose
// source (or page template) is newer than its output page, writes the index
// page and the register, and logs each step. Stops at the next check once
// the host's flag is cleared. File errors propagate as site::Error.
void BuildSite(BuildHost& host);

// The same run on `fs`, stamping pages with the date `today` gives.
void BuildSite(BuildHost& host, FileSystem& fs,
               const std::function<CalendarDate()>& today);

}  // namespace site

#endif  // TARNWELL_SITE_BUILD_SITE_H_
