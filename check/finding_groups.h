#ifndef TARNWELL_CHECK_FINDING_GROUPS_H_
#define TARNWELL_CHECK_FINDING_GROUPS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "check/finding.h"

namespace check {

// Findings of one kind and one cause: the same kind and the same message,
// once the page's own path is left out of it, wherever they were found.
struct FindingGroup {
  std::vector<const Finding*> places;  // in the order given
  std::size_t pages = 0;               // the files among them
};

// Groups `findings` (sorted), keeping the order of each group's first
// finding. The groups point into `findings`.
std::vector<FindingGroup> GroupFindings(const std::vector<Finding>& findings);

// A group as one line: its first finding as FormatFinding shows it, and for
// a group of several places how many pages it holds and the next few
// places: "a.html:3: link: ... (in 40 pages; also b.html:3, c.html:9,
// d.html:4 and 36 more)".
std::string FormatGroup(const FindingGroup& group);

// The count of each kind, the largest first: "38 link, 2 title".
std::string TallyByKind(const std::vector<Finding>& findings);

}  // namespace check

#endif  // TARNWELL_CHECK_FINDING_GROUPS_H_
