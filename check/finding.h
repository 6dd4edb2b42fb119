#ifndef TARNWELL_CHECK_FINDING_H_
#define TARNWELL_CHECK_FINDING_H_

#include <string>
#include <vector>

namespace check {

// One thing that would go wrong on the built site, told at the file and
// line where the user can mend it.
struct Finding {
  std::string path;  // relative to the site's folder: "input/News/a.html"
  unsigned line = 0;  // from 1; 0 when the finding is about the whole file
  std::string kind;   // one word: "title", "link", "name", ...
  std::string message;
  // For a link or fragment: the URL as the page writes it; else empty.
  std::string target = {};
  // A link that breaks only because the flat layout puts every page at the
  // top of output/: from the page's own folder in input/ it works.
  bool broken_by_flat_output = false;
  // What makes findings of its kind one cause, when not their message: a
  // missing file, however each link to it is written.
  std::string cause = {};
  // For a link to another web site: the HTTP status its host answered
  // ("404") or what went wrong ("timeout"); else empty.
  std::string status = {};

  bool operator==(const Finding&) const = default;
};

// "path:line: kind: message", or "path: kind: message" for a finding about
// the whole file, on one line: a control character in it is shown as an
// escape ("\n", "\x1b").
std::string FormatFinding(const Finding& finding);

// Sorts by path (bytes), then line; findings at the same place keep their
// order.
void SortFindings(std::vector<Finding>& findings);

// "path:line", or "path" for the whole file.
std::string FormatPlace(const Finding& finding);

// `path` as findings show it: a builder path without its leading "./".
std::string ShownPath(const std::string& path);

}  // namespace check

#endif  // TARNWELL_CHECK_FINDING_H_
