#ifndef TARNWELL_STARTER_CREATE_SITE_H_
#define TARNWELL_STARTER_CREATE_SITE_H_

#include <string>

namespace starter {

// How CreateSite went.
struct Created {
  enum class End { kCreated, kNotEmpty, kFailed };

  End end = End::kCreated;
  // For kFailed: what could not be done and why
  // ("cannot write my-site/README.txt: Permission denied").
  std::string problem;
};

// Creates a new site in `folder`: the five templates (with the site's
// stylesheet in header.html, so every page carries it), one sample page in
// one category, a README.txt saying what goes where and a tarnwell.toml
// with every setting commented out; the build makes the rest. The folder
// and its parents are created if missing; a folder that exists and holds
// anything is left alone (kNotEmpty). The files are built into the program,
// so nothing needs to be installed. When it fails, it removes the files and
// folders it made, so a retry starts afresh. Never throws.
Created CreateSite(const std::string& folder);

}  // namespace starter

#endif  // TARNWELL_STARTER_CREATE_SITE_H_
