#ifndef TARNWELL_CONSOLE_RUN_SUMMARY_H_
#define TARNWELL_CONSOLE_RUN_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "console/folded_name_set.h"

namespace site {
class NameValueList;
}

namespace console {

// What one run did with its pages, counted from its log lines as the host
// receives them, then settled by the register the run saved. Each page
// found falls in exactly one clause: rebuilt, unchanged, hidden by a page of
// the same name, or replaced by the index page.
class RunTally {
 public:
  // Counts one log line of the run; lines of other kinds change nothing.
  void Count(const std::string& line);
  // A rebuilt page without a body, copied without the templates.
  void CountCopiedWhole() { ++copied_whole_; }
  // Decides, for each name that pages share, the one page built now: the
  // last rebuilt in this run, else the one `reg` (the register the run
  // saved) records, else the first found. Also counts the entries of `reg`
  // that no page found has the name of.
  void Settle(const site::NameValueList& reg);

  int pages() const { return static_cast<int>(pages_.size()); }
  int rebuilt() const { return Of(State::kRebuilt); }
  int unchanged() const { return Of(State::kUnchanged); }
  int untitled() const { return untitled_; }
  // Pages whose name (compared as the register compares names) another
  // page of this run has, which is the one built: only it reaches the
  // index. Before Settle, every page after the first of a name.
  int hidden() const { return Of(State::kHidden); }
  // Source pages named index.html, which the index page replaces.
  int named_index() const { return Of(State::kNamedIndex); }
  int copied_whole() const { return copied_whole_; }
  // Pages the index lists whose source page is gone (after Settle).
  int without_source() const { return without_source_; }
  // The first hidden page and the page built in its place, as the log
  // names them; empty when there is none.
  std::string hidden_example() const { return hidden_example_; }
  // Files of static/ copied to output/, and files it published before that
  // were removed from output/.
  int assets_published() const { return assets_published_; }
  int assets_removed() const { return assets_removed_; }
  // Whether the run published stylesheets (*.css) from static/ and changed
  // nothing else: no page rebuilt, no other file published or removed.
  bool only_stylesheets() const {
    return rebuilt() == 0 && assets_removed_ == 0 && assets_published_ > 0 &&
           stylesheets_published_ == assets_published_;
  }

 private:
  enum class State : std::uint8_t {
    kRebuilt,
    kUnchanged,
    kHidden,
    kNamedIndex
  };
  struct Page {
    std::uint32_t path_at;  // in paths_
    State state;
    bool rebuilt;
  };
  void CountPage(const std::string& path, State state);
  std::string PathOf(const Page& page) const;
  int Of(State state) const { return counts_[static_cast<int>(state)]; }
  void Move(Page& page, State state);

  std::vector<Page> pages_;
  std::string paths_;  // each page's path followed by a NUL
  int counts_[4] = {0, 0, 0, 0};
  int untitled_ = 0;
  int copied_whole_ = 0;
  int without_source_ = 0;
  std::string hidden_example_;
  int assets_published_ = 0;
  int assets_removed_ = 0;
  int stylesheets_published_ = 0;
  FoldedNameSet names_;
};

// The summary line of a completed run, without the program's name:
// "3 pages: 1 rebuilt, 2 unchanged, 0 without a title, in 0.21 s;
// /site/output/index.html", followed by what does not reach the site, and
// what was published from static/ and removed, when anything was.
std::string FormatSummary(const RunTally& tally, double seconds,
                          const std::string& index_path);

}  // namespace console

#endif  // TARNWELL_CONSOLE_RUN_SUMMARY_H_
