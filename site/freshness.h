#ifndef TARNWELL_SITE_FRESHNESS_H_
#define TARNWELL_SITE_FRESHNESS_H_

#include "site/file_facts.h"

namespace site {

// The rule that decides whether a page is rebuilt: its output page, looked
// up as `output`, is current when it is a dated file modified no earlier
// than its source (`source_time`) and the newest page template
// (`templates_time`). Times compare at full resolution, so a source saved
// after its output page was written is newer even within the same second.
// The build applies it, and the checker foresees the build with it.
inline bool IsOutputCurrent(const FileFacts& output, FileTime source_time,
                            FileTime templates_time) {
  return output.IsDatedFile() && source_time <= output.time &&
         templates_time <= output.time;
}

}  // namespace site

#endif  // TARNWELL_SITE_FRESHNESS_H_
