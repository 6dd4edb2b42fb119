#ifndef TARNWELL_CONSOLE_RUN_SUMMARY_H_
#define TARNWELL_CONSOLE_RUN_SUMMARY_H_

#include <cstddef>
#include <string>

#include "site/build_status.h"

namespace console {

// What one run did, counted from its events. Each page found falls in
// exactly one clause: rebuilt, unchanged, hidden by a page of the same
// name, or replaced by the index page.
class RunTally final : public site::BuildStatus {
 public:
  void PageRebuilt(const std::string& source_path, bool title_found,
                   bool body_found) override;
  void PageUnchanged(const std::string& source_path) override;
  void PageHidden(const std::string& source_path,
                  const std::string& by_source_path, bool rebuilt) override;
  void PageReplacedByIndex(const std::string& source_path,
                           bool rebuilt) override;
  void PageRemoved(const std::string& name) override;
  void StaticFilePublished(const std::string& below) override;
  void StaticFileRemoved(const std::string& below) override;
  void GeneratedFileWritten(site::GeneratedFile file, bool changed) override;
  void RunEnded(const site::RunEnd& end) override;

  int pages() const { return rebuilt_ + unchanged_ + hidden_ + named_index_; }
  int rebuilt() const { return rebuilt_; }
  int unchanged() const { return unchanged_; }
  // Pages the index lists without a title, rebuilt now or not.
  int untitled() const { return untitled_; }
  // Pages whose name (compared as the register compares names) another
  // page of this run has, which is the one built: only it reaches the
  // index.
  int hidden() const { return hidden_; }
  // Source pages named index.html, which the index page replaces.
  int named_index() const { return named_index_; }
  int copied_whole() const { return copied_whole_; }
  // Pages the index lists whose source page is gone.
  std::size_t without_source() const { return without_source_; }
  // The first hidden page and the page built in its place, as --check
  // names them; empty when there is none.
  const std::string& hidden_example() const { return hidden_example_; }
  // Output pages removed: their source is gone (folders layout), or the
  // site changed its layout.
  int pages_removed() const { return pages_removed_; }
  // Files of static/ copied to output/, and files it published before that
  // were removed from output/.
  int assets_published() const { return assets_published_; }
  int assets_removed() const { return assets_removed_; }
  // Whether the run published stylesheets (*.css) from static/ and changed
  // nothing else a page shows: no page rebuilt, no other file published or
  // removed, the index page, the sitemap and the feed as they were.
  bool only_stylesheets() const {
    return !other_change_ && assets_published_ > 0 &&
           stylesheets_published_ == assets_published_;
  }

 private:
  int rebuilt_ = 0;
  int unchanged_ = 0;
  int hidden_ = 0;
  int named_index_ = 0;
  int untitled_ = 0;
  int copied_whole_ = 0;
  std::size_t without_source_ = 0;
  std::string hidden_example_;
  int pages_removed_ = 0;
  int assets_published_ = 0;
  int assets_removed_ = 0;
  int stylesheets_published_ = 0;
  bool other_change_ = false;
};

// The summary line of a completed run, without the program's name:
// "3 pages: 1 rebuilt, 2 unchanged, 0 without a title, in 0.21 s;
// /site/output/index.html", followed by what does not reach the site, and
// what was published from static/ and removed, when anything was.
std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path);

}  // namespace console

#endif  // TARNWELL_CONSOLE_RUN_SUMMARY_H_
