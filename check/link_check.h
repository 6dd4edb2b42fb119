#ifndef TARNWELL_CHECK_LINK_CHECK_H_
#define TARNWELL_CHECK_LINK_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/anchor_set.h"
#include "check/external_links.h"
#include "check/finding.h"
#include "check/html_scan.h"
#include "check/link_target.h"
#include "check/text_store.h"

namespace site {
class FileSystem;
}

namespace check {

// Which built pages a template goes into.
enum class TemplateUse {
  kNone,             // not a template: a page of its own
  kPages,            // article.html: every wrapped page
  kPagesAndIndex,    // header.html, footer.html
  kIndex,            // index-b4.html, index-after.html
};

// A page or template whose links are checked, as the published site shows
// it: the site's root is output/.
struct LinkSource {
  std::string shown_path;  // where its findings go
  std::string page;        // its path below output/; empty for a template
  std::string base;        // its folder below output/ ("" or "sub/")
  // For a page built from input/: its folder there ("input/News/"), from
  // which a link that breaks in the flat output may still resolve.
  std::string source_folder;
  TemplateUse use = TemplateUse::kNone;
  // For a page built from input/: the page named index.html of its own
  // category ("input/News/index.html"), which the generated index replaces;
  // empty when there is none.
  std::string replaced_index = {};
};

// Checks the links of the site as the next build leaves it: every link into
// the site must reach a file under output/ or a page the build writes, and
// every fragment an id or <a name> of its page. Learns what the site holds
// first (AddFile, AddFolder, AddBuiltPage); fragments are checked
// at the end, once every page's anchors are known. The file system is used
// only to explain a broken link, never to decide it.
class LinkCheck {
 public:
  explicit LinkCheck(site::FileSystem& fs) : fs_(fs) {}

  // Where output/ is published below the server's root ("walks/"; "" at
  // the root): a link written from the server's root must lead there.
  void SetPublishedPath(std::string path) { published_path_ = std::move(path); }
  // Where links to other web sites are gathered; none when null.
  void GatherExternalLinks(ExternalLinks* external) { external_ = external; }
  LinkCheck(const LinkCheck&) = delete;
  LinkCheck& operator=(const LinkCheck&) = delete;

  // A file or folder under output/ that stays there, by its path below it.
  void AddFile(std::string path) { files_.insert(std::move(path)); }
  void AddFolder(std::string path) { folders_.insert(std::move(path)); }
  // A page the build writes to output/`name`; `wrapped` when the templates
  // go around it. The name must stay where it is while the check runs.
  void AddBuiltPage(std::string_view name, bool wrapped);
  // Room for `pages` built pages, made once.
  void ExpectPages(std::size_t pages) { built_.reserve(pages); }
  // Tells of a source page of input/ ("input/News/a.html") the output page
  // it is built as: empty when it is never built, nothing when there is no
  // such page. Asked only to explain a broken link.
  using SourceOutput =
      std::function<std::optional<std::string_view>(std::string_view path)>;
  void SetSourceOutput(SourceOutput source_output) {
    source_output_ = std::move(source_output);
  }

  // The anchors of the page at `page` below output/; added to those it has.
  void AddAnchors(const std::string& page,
                  const std::vector<std::string>& anchors);
  // A page whose anchors the check could not learn: no fragment into it is
  // reported.
  void AddPageOfUnknownAnchors(const std::string& page) {
    anchors_.AddPageOfUnknownAnchors(page);
  }

  // Checks `links` of `source` now, and keeps their fragments for
  // CheckFragments.
  void CheckLinks(const LinkSource& source, const std::vector<HtmlItem>& links,
                  std::vector<Finding>& findings);
  // Checks every fragment kept by CheckLinks.
  void CheckFragments(std::vector<Finding>& findings);

  // Whether `url`, a relative path from a page in `base` ("" or "sub/")
  // below output/, leads to a file or folder the site holds. False for
  // anything but a relative path.
  bool ReachesFrom(std::string_view url, const std::string& base) const;

  // The anchors compared so far in looking fragments up: about one a
  // fragment, however many anchors a page has.
  std::size_t anchor_comparisons() const { return anchors_.comparisons(); }

 private:
  // Hundreds of thousands of these may wait for the end: their texts are
  // kept in pending_texts_, and their sources once each.
  struct PendingFragment {
    std::uint32_t source;  // in pending_sources_
    unsigned line;
    TemplateUse use;
    TextStore::Ref url;
    TextStore::Ref page;  // the target page; empty for a template's own pages
    TextStore::Ref fragment;
  };
  std::string_view Text(TextStore::Ref ref) const {
    return pending_texts_.Text(ref);
  }

  // What a link's target is in the site as the next build leaves it.
  enum class Presence { kMissing, kFile, kFolder };
  Presence Find(const LinkTarget& target) const;
  // Takes the published path off a link written from the server's root;
  // false, with a finding, when the link leads out of the site.
  bool FromPublishedPath(const LinkSource& source, const HtmlItem& link,
                         LinkTarget& target,
                         std::vector<Finding>& findings) const;
  // Rules for a link whose target is there; each adds a finding or none.
  // CheckFolderIndex is for a target that is a folder.
  void CheckFolderIndex(const LinkSource& source, const HtmlItem& link,
                        const LinkTarget& target,
                        std::vector<Finding>& findings) const;
  static void CheckAboveRoot(const LinkSource& source, const HtmlItem& link,
                             const LinkTarget& target,
                             std::vector<Finding>& findings);
  // True when it added a finding.
  static bool CheckReplacedIndex(const LinkSource& source, const HtmlItem& link,
                                 const LinkTarget& target,
                                 std::vector<Finding>& findings);
  // Sets `*flat` when the link works from the source's own folder.
  std::string Explain(const LinkSource& source, const std::string& url,
                      const LinkTarget& target, bool* flat);
  bool HasAnchor(const std::string& page, std::string_view name) const;
  std::optional<std::string_view> FileNamed(const std::string& path);
  // The name the site holds that differs from `path` only in letter case;
  // "" for none.
  std::string_view NameFoldedLike(std::string_view path);
  // Adds to a broken link's `message` the file of its name the site holds.
  void AddFileNamed(const LinkTarget& target, std::string& message);

  site::FileSystem& fs_;
  std::string published_path_;
  ExternalLinks* external_ = nullptr;
  std::unordered_set<std::string> files_;
  std::unordered_set<std::string> folders_;
  // Built page name -> whether the templates wrap it.
  std::unordered_map<std::string_view, bool> built_;
  SourceOutput source_output_;
  AnchorSet anchors_;
  // Past a few broken links, their names are looked up in these: every
  // name the site holds, sorted by its small letters; every file and built
  // page below output/, sorted by file name.
  static constexpr int kWalksBeforeIndex = 16;
  int folded_lookups_ = 0;
  int file_name_lookups_ = 0;
  std::vector<std::string_view> folded_;
  std::vector<std::string_view> by_file_name_;
  std::deque<PendingFragment> pending_;
  std::vector<std::string> pending_sources_;
  TextStore pending_texts_;
};

}  // namespace check

#endif  // TARNWELL_CHECK_LINK_CHECK_H_
