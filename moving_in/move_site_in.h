#ifndef TARNWELL_MOVING_IN_MOVE_SITE_IN_H_
#define TARNWELL_MOVING_IN_MOVE_SITE_IN_H_

#include <cstddef>
#include <string>
#include <vector>

namespace moving_in {

// How MoveSiteIn went.
struct Moved {
  enum class End { kMoved, kNotEmpty, kNoPage, kFailed };

  End end = End::kMoved;
  // For kFailed: what could not be done and why.
  std::string problem = {};
  std::size_t pages = 0;  // copied to input/
  std::size_t files = 0;  // copied besides the pages
  // SITE/index.html was there: its body is the top of the index page.
  bool home_page = false;
  // The stylesheets the header template links, as paths below output/.
  std::vector<std::string> stylesheets = {};
};

// Makes a new site in `folder` from the hand-written site in `from` (the
// folder that is published today), in the folders layout: every file of
// `from` is copied to `folder`/input/ at its path, its time kept (names
// beginning with "." are left out, as the build leaves them out, but
// .htaccess and .well-known/); then
// tarnwell.toml says layout = "folders", and the five templates wrap each
// page in a doctype, the lang and the stylesheets more than half of the
// pages give (the stylesheets led to through ###root###) and a UTF-8
// charset. The site's own
// index.html is not copied: the generated index page takes its place, and
// its body becomes index-b4.html, the top of that page. `from` is only read.
// Refused with nothing written when `folder` exists and holds anything
// (kNotEmpty) or `from` holds no page (kNoPage). When it fails, what it
// made is removed again. Never throws.
Moved MoveSiteIn(const std::string& folder, const std::string& from);

}  // namespace moving_in

#endif  // TARNWELL_MOVING_IN_MOVE_SITE_IN_H_
