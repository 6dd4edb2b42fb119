#ifndef TARNWELL_SITE_STATIC_FILES_H_
#define TARNWELL_SITE_STATIC_FILES_H_

// The site's static files: every file under ./static/ (stylesheets, images,
// scripts, downloads) is published to ./output/ at the same relative path.
// The list of what was published lives in ./published.txt, so that a file
// taken out of static/ is removed from output/ and nothing else ever is.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "site/file_facts.h"
#include "site/file_system.h"

namespace site {

class BuildHost;
class FileSystem;

// Names that are never published, at any level: names beginning with "."
// (but ".htaccess" and ".well-known", which are meant for the web server)
// and editor leftovers ("*~", "*.swp", "#*#").
bool IsSkippedStaticName(std::string_view name);

// The names beginning with "." that are published: files and folders meant
// for the web server (an Apache host's rules, /.well-known/security.txt).
bool IsPublishedDotName(std::string_view name);

// One item of static/ (or, in the folders layout, one beside the pages
// under input/) that its walk reports.
struct StaticItem {
  enum class Kind {
    kFile,          // published
    kLinkOutside,   // a link to a file outside the site folder: skipped
    kLinkToFolder,  // a link to a folder: skipped, never walked
    kLineBreak,     // a name with a line break, which the list cannot hold
  };
  Kind kind = Kind::kFile;
  std::string below;   // its path below static/ and output/: "css/site.css"
  // The folder it lies in: kStaticDir, or kInputDir for a file beside the
  // pages.
  const char* root = nullptr;
  FileFacts facts;     // the facts of the file (a link's target's)
  std::string target;  // for a link outside the site: where it leads
};

// Sorts the listed items of the folders below `root` (kStaticDir, or
// kInputDir for the files beside the pages) as the walk of static/ does.
class StaticItemSorter {
 public:
  StaticItemSorter(FileSystem& fs, const char* root);

  // Hands `visit` the item of the folder `below` (below the root, "" or
  // ending in '/') if it is a file to publish or an item skipped with a
  // reason to give; names skipped by IsSkippedStaticName, pipes, sockets,
  // devices and dangling links are left out silently. Returns true for a
  // folder to walk into (not one a link leads to).
  bool Take(const std::string& below, ListItem& item,
            const std::function<void(StaticItem)>& visit);

  // The names beginning with "." left out so far ("static/.env"), for a
  // word in the log.
  const std::vector<std::string>& hidden_skipped() const {
    return hidden_skipped_;
  }

 private:
  bool IsInsideSite(const std::string& real);

  FileSystem& fs_;
  const char* const root_;
  std::string site_root_;  // the site folder's real path, ending in '/'
  std::vector<std::string> hidden_skipped_;
};

// Walks static/ in listing order, depth first, and hands `visit` each file
// it publishes and each item it skips with a reason to give. Names skipped
// by IsSkippedStaticName (its returned list holds those beginning with "."), pipes, sockets, devices and dangling links are
// left out silently. A folder that cannot be listed throws its file-access
// Error. Missing static/ yields nothing.
// Returns the names beginning with "." it left out ("static/.env").
std::vector<std::string> WalkStaticFiles(
    FileSystem& fs, const std::function<void(StaticItem)>& visit);

// The warning the build logs for a skipped item, after "! Not publishing
// ./static/<below>: ".
std::string SkipReason(const StaticItem& item);

// For a path below output/, what a page of the site publishes there ("the
// index page", "the page built from ./input/News/a.html"); empty when no
// page does. Pages win over static files.
using PageAtName = std::function<std::string(const std::string& name)>;

// The build's publishing step. Copies each file of static/ (and each of
// `input_assets`, the files beside the pages that InputWalk found, which win
// over a file of static/ at the same path) that is new, or whose size or
// modification time differs from its copy in output/ (or every one, when
// the published list is missing), logging "Publishing ./static/<path>"
// (or "./input/<path>"); removes from output/ each file that the list holds and
// static/ no longer publishes, logging "Removing ./output/<path>", with the
// folders the publishing made once they are empty; then saves the list.
// Checks for cancellation before each file and returns false when the run
// was cancelled. A site with neither static/ nor the list is not touched.
// Throws the file-access Error of a file that cannot be read or written.
bool PublishStaticFiles(FileSystem& fs, BuildHost& host,
                        const PageAtName& page_at,
                        std::vector<StaticItem>* input_assets = nullptr);

}  // namespace site

#endif  // TARNWELL_SITE_STATIC_FILES_H_
