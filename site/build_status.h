#ifndef TARNWELL_SITE_BUILD_STATUS_H_
#define TARNWELL_SITE_BUILD_STATUS_H_

#include <cstddef>
#include <string>

namespace site {

// The files a build writes besides its pages and the files of static/.
enum class GeneratedFile { kIndex, kSitemap, kFeed };

// How a run ended.
struct RunEnd {
  enum class Kind {
    kCompleted,
    // Cancelled at the host's request.
    kCancelled,
    // Stopped before writing anything: the site lacks what a build needs.
    kStopped,
    // Ended by an error, which BuildSite then throws.
    kFailed,
  };
  // Why a run stopped.
  enum class Stop {
    kNone,
    kMissingFolder,  // input/ or templates/ does not exist
    kNoCategories,   // input/ holds no category folder
  };

  Kind kind = Kind::kCompleted;
  Stop stop = Stop::kNone;
  // A stop's log line ("./input/ does not exist"), or a failure's message.
  std::string reason = {};
  // A completed run: the pages the index lists whose source page no page
  // found in this run stands for, and those it lists without a title.
  std::size_t listed_without_source = 0;
  std::size_t listed_untitled = 0;
};

// What a build did, told as data while it runs, beside the log lines it
// writes for people. Each page found is told once, in the order the log
// names it: as rebuilt, unchanged, or replaced by the index page; a hidden
// page is told again once the run knows which page of a name it built. Every call has a
// do-nothing default, so a host hears only what it uses.
class BuildStatus {
 public:
  virtual ~BuildStatus() = default;

  // A page written from its source `source_path` ("./input/News/a.html").
  // `title_found`: its source has a <title>; `body_found`: it has a
  // <body>...</body>, else it was written whole, without the templates.
  virtual void PageRebuilt(const std::string& /*source_path*/,
                           bool /*title_found*/, bool /*body_found*/) {}
  // A page whose output page was current and left alone.
  virtual void PageUnchanged(const std::string& /*source_path*/) {}
  // A page told before whose output page another page of the same name
  // (as the register compares names) holds: `by_source_path` is the one
  // built, and the index lists only it. `rebuilt` repeats how the page was
  // told.
  virtual void PageHidden(const std::string& /*source_path*/,
                          const std::string& /*by_source_path*/,
                          bool /*rebuilt*/) {}
  // A page named like the index page, which replaces it; `rebuilt`: it was
  // written first.
  virtual void PageReplacedByIndex(const std::string& /*source_path*/,
                                   bool /*rebuilt*/) {}
  // An output page removed (`name`, below output/): its source is gone, or
  // the site changed its layout.
  virtual void PageRemoved(const std::string& /*name*/) {}

  // A file of static/ copied to output/, or removed from output/ because
  // static/ no longer has it; `below` is its path below both ("css/a.css").
  virtual void StaticFilePublished(const std::string& /*below*/) {}
  virtual void StaticFileRemoved(const std::string& /*below*/) {}

  // `file` was saved; `changed`: its bytes differ from what it held. A
  // sitemap or feed that would not change is left as it is and told with
  // `changed` false.
  virtual void GeneratedFileWritten(GeneratedFile /*file*/, bool /*changed*/) {}

  // The run's end, told last, after its last log line.
  virtual void RunEnded(const RunEnd& /*end*/) {}
};

}  // namespace site

#endif  // TARNWELL_SITE_BUILD_STATUS_H_
