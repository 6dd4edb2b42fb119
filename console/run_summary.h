#ifndef TARNWELL_CONSOLE_RUN_SUMMARY_H_
#define TARNWELL_CONSOLE_RUN_SUMMARY_H_

#include <string>

#include "console/folded_name_set.h"

namespace console {

// What one run's log says about its pages, counted line by line as the host
// receives them, so the builder needs to report nothing more.
class RunTally {
 public:
  // Counts one log line of the run; lines of other kinds change nothing.
  void Count(const std::string& line);

  int pages() const { return rebuilt_ + unchanged_; }
  int rebuilt() const { return rebuilt_; }
  int unchanged() const { return unchanged_; }
  int untitled() const { return untitled_; }
  // Pages whose name (compared as the register compares names) an earlier
  // page of this run already had: only one page of a name reaches output/
  // and the index.
  int hidden() const { return hidden_; }
  // Source pages named index.html, which the index page replaces.
  int named_index() const { return named_index_; }
  // Files of static/ copied to output/, and files it published before that
  // were removed from output/.
  int assets_published() const { return assets_published_; }
  int assets_removed() const { return assets_removed_; }
  // Whether the run published stylesheets (*.css) from static/ and changed
  // nothing else: no page rebuilt, no other file published or removed.
  bool only_stylesheets() const {
    return rebuilt_ == 0 && assets_removed_ == 0 && assets_published_ > 0 &&
           stylesheets_published_ == assets_published_;
  }

 private:
  void CountPage(const std::string& path);

  int rebuilt_ = 0;
  int unchanged_ = 0;
  int untitled_ = 0;
  int hidden_ = 0;
  int named_index_ = 0;
  int assets_published_ = 0;
  int assets_removed_ = 0;
  int stylesheets_published_ = 0;
  FoldedNameSet names_;
};

// The summary line of a completed run, without the program's name:
// "3 pages: 1 rebuilt, 2 unchanged, 0 without a title, in 0.21 s;
// /site/output/index.html", followed by warnings about pages that do not
// reach the site, and what was published from static/ and removed, when
// anything was.
std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path);

}  // namespace console

#endif  // TARNWELL_CONSOLE_RUN_SUMMARY_H_
