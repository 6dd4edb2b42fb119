#include "check/link_check.h"

#include <algorithm>

#include "site/file_system.h"
#include "site/listing.h"
#include "site/site_layout.h"

namespace check {
namespace {

using site::kIndexPage;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string_view BaseNameView(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders names by their small letters, as a lookup that ignores letter case
// needs them.
bool FoldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// The page a fragment is looked for in, or empty when the target is no
// page: a folder stands for its index page.
std::string FragmentPage(const LinkTarget& target) {
  if (target.folder) {
    return target.path.empty() ? kIndexPage : target.path + "/" + kIndexPage;
  }
  return site::MatchesPattern(BaseNameView(target.path), site::kPagePattern)
             ? target.path
             : "";
}

// A fragment that needs no anchor: the empty one and "top" both mean the
// top of the page to a browser.
bool NeedsAnchor(const std::string& fragment) {
  return !fragment.empty() && Lower(fragment) != "top";
}

std::string Shown(const LinkTarget& target) {
  return "output/" + target.path +
         (target.folder && !target.path.empty() ? "/" : "");
}

}  // namespace

void LinkCheck::AddBuiltPage(std::string_view name, bool wrapped) {
  built_[name] = wrapped;
}

std::string_view LinkCheck::NameFoldedLike(std::string_view path) {
  const auto alike = [&](std::string_view name) {
    return name.size() == path.size() && !FoldedLess(name, path) &&
           !FoldedLess(path, name);
  };
  // A few broken links are looked up by a walk over the names; many, in
  // an index made once. Of names alike but for letter case, the first met
  // is told.
  if (++folded_lookups_ <= kWalksBeforeIndex) {
    for (const std::string& file : files_) {
      if (alike(file)) return file;
    }
    for (const std::string& folder : folders_) {
      if (alike(folder)) return folder;
    }
    for (const auto& [name, wrapped] : built_) {
      if (alike(name)) return name;
    }
    return alike(kIndexPage) ? kIndexPage : "";
  }
  if (folded_.empty()) {
    for (const std::string& file : files_) folded_.push_back(file);
    for (const std::string& folder : folders_) folded_.push_back(folder);
    for (const auto& [name, wrapped] : built_) folded_.push_back(name);
    folded_.push_back(kIndexPage);
    std::stable_sort(folded_.begin(), folded_.end(), FoldedLess);
  }
  const auto near =
      std::lower_bound(folded_.begin(), folded_.end(), path, FoldedLess);
  return near != folded_.end() && alike(*near) ? *near : "";
}

void LinkCheck::AddAnchors(const std::string& page,
                           const std::vector<std::string>& anchors) {
  for (const std::string& anchor : anchors) anchors_.Add(page, anchor);
}

bool LinkCheck::HasAnchor(const std::string& page,
                          std::string_view name) const {
  return anchors_.Contains(page, name);
}

LinkCheck::Presence LinkCheck::Find(const LinkTarget& target) const {
  if (target.path.empty()) return Presence::kFile;  // the root: the index page
  if (target.folder) {
    return folders_.contains(target.path) ? Presence::kFolder
                                          : Presence::kMissing;
  }
  // Most links to built pages end in ".html", most others do not: asking
  // the likelier set first saves a look-up in each. A name that is both a
  // file and a folder is taken as the file.
  const std::string_view path = target.path;
  const bool page = path.ends_with(".html") || path.ends_with(".htm");
  if (page ? built_.contains(target.path) || files_.contains(target.path)
           : files_.contains(target.path) || built_.contains(target.path)) {
    return Presence::kFile;
  }
  if (folders_.contains(target.path)) return Presence::kFolder;
  // The build writes the index page, whatever output/ holds now.
  return target.path == kIndexPage ? Presence::kFile : Presence::kMissing;
}

bool LinkCheck::FromPublishedPath(const LinkSource& source,
                                  const HtmlItem& link, LinkTarget& target,
                                  std::vector<Finding>& findings) const {
  const std::string_view path = target.path;
  const std::string_view under(published_path_.data(),
                               published_path_.size() - 1);  // no '/'
  if (path == under) {
    target.path.clear();
    return true;
  }
  if (path.starts_with(published_path_)) {
    target.path.erase(0, published_path_.size());
    return true;
  }
  findings.push_back(
      {source.shown_path, link.line, "link",
       "\"" + link.value + "\" is written from the server's root, but the "
           "site is published under /" + published_path_ +
           " (site.url): there it leads out of the site, to /" +
           target.path + "; write \"/" + published_path_ + target.path +
           "\", or a link from the page",
       link.value});
  return false;
}

bool LinkCheck::ReachesFrom(std::string_view url,
                            const std::string& base) const {
  const LinkTarget target = ResolveLink(url, base);
  return target.kind == LinkKind::kPath && !target.above_root &&
         Find(target) != Presence::kMissing;
}

void LinkCheck::CheckFolderIndex(const LinkSource& source, const HtmlItem& link,
                                 const LinkTarget& target,
                                 std::vector<Finding>& findings) const {
  if (files_.contains(target.path + "/index.html") ||
      files_.contains(target.path + "/index.htm")) {
    return;
  }
  findings.push_back(
      {source.shown_path, link.line, "link",
       "\"" + link.value + "\" leads to the folder output/" + target.path +
           "/, which has no index.html: a web server answers with a list of "
           "its files or an error",
       link.value});
}

void LinkCheck::CheckAboveRoot(const LinkSource& source, const HtmlItem& link,
                               const LinkTarget& target,
                               std::vector<Finding>& findings) {
  if (!target.above_root) return;
  findings.push_back(
      {source.shown_path, link.line, "link",
       "\"" + link.value + "\" climbs above output/, the site's root, to " +
           Shown(target) +
           ": it works only where output/ is the web server's root, and "
           "breaks when the site is opened from the disk or served under a "
           "sub-path",
       link.value});
}

bool LinkCheck::CheckReplacedIndex(const LinkSource& source,
                                   const HtmlItem& link,
                                   const LinkTarget& target,
                                   std::vector<Finding>& findings) {
  if (source.replaced_index.empty() || target.above_root ||
      !(target.path.empty() || target.path == kIndexPage)) {
    return false;
  }
  // A site-absolute link ("/", "/index.html") means the site's index.
  const std::size_t first = link.value.find_first_not_of(" \t\n\r\f");
  if (first != std::string::npos &&
      (link.value[first] == '/' || link.value[first] == '\\')) {
    return false;
  }
  findings.push_back({source.shown_path, link.line, "link",
                      "\"" + link.value +
                          "\" opens the generated index page, not " +
                          source.replaced_index + ", which it replaces",
                      link.value});
  return true;
}

std::string LinkCheck::Explain(const LinkSource& source, const std::string& url,
                               const LinkTarget& target, bool* flat) {
  std::string message =
      "\"" + url + "\" leads to " + Shown(target) + ", which is not there";
  if (target.encoded_slash) {
    // Servers refuse such a name or split it where the browser did not.
    return message +
           "; its \"%2F\" is a \"/\" inside a name, which no file's name "
           "can hold";
  }
  // Where the link leads from the source page's own folder: there it may
  // work, and it breaks only because output/ holds every page in one folder.
  if (!source.source_folder.empty()) {
    const LinkTarget from_source =
        ResolveLink(url, source.source_folder, "input/");
    const std::string site_path = "./" + from_source.path;
    if (from_source.kind == LinkKind::kPath && !from_source.above_root &&
        !from_source.path.empty() &&
        (from_source.folder ? fs_.IsFolder(site_path)
                            : site::IsFile(fs_, site_path))) {
      *flat = true;
      message += "; the output is flat: from " + source.source_folder +
                 " it reaches " + from_source.path;
      const std::optional<std::string_view> built =
          source_output_ ? source_output_(from_source.path) : std::nullopt;
      if (!built) {
        message += ", which the build does not copy to output/";
      } else if (built->empty()) {
        message += ", which the build never builds";
      } else {
        message += ", which the build writes as output/" + std::string(*built);
      }
      return message;
    }
  }
  if (target.above_root) {
    message += "; \"..\" climbs above output/, the site's root";
    const LinkTarget outside =
        ResolveLink(url, "output/" + source.base, "output/");
    if (!outside.above_root && !outside.path.empty() &&
        !outside.path.starts_with("output/") &&
        site::IsFile(fs_, "./" + outside.path)) {
      message +=
          " (" + outside.path + " is outside output/, so it is not published)";
    }
    AddFileNamed(target, message);
    return message;
  }
  if (const std::string_view near = NameFoldedLike(target.path);
      !near.empty()) {
    message += "; output/" + std::string(near) +
               " differs in letter case, which web servers tell apart";
  } else {
    AddFileNamed(target, message);
  }
  return message;
}

void LinkCheck::AddFileNamed(const LinkTarget& target, std::string& message) {
  if (target.folder) return;
  if (const auto same_name = FileNamed(target.path)) {
    message += "; did you mean output/" + std::string(*same_name) + "?";
  }
}

namespace {

// How many folders, counted from the file's own up, two paths have alike.
std::size_t FoldersAlike(std::string_view a, std::string_view b) {
  std::size_t alike = 0;
  for (;;) {
    a = a.substr(0, a.rfind('/') == std::string_view::npos ? 0 : a.rfind('/'));
    b = b.substr(0, b.rfind('/') == std::string_view::npos ? 0 : b.rfind('/'));
    if (a.empty() || b.empty()) return alike;
    const std::string_view folder_a = a.substr(a.rfind('/') + 1);
    const std::string_view folder_b = b.substr(b.rfind('/') + 1);
    if (folder_a != folder_b) return alike;
    ++alike;
  }
}

}  // namespace

// Of the files and built pages named like `path`, the one a link that lost
// its way most likely meant: the only one; else the one whose folders are
// most like the link's (from the file up); else, when none has a folder of
// the link's, the one nearest the root. Nothing when two are as likely,
// rather than a wrong guess; and never the generated index page for a link
// into a folder, which meant a page of that folder.
std::optional<std::string_view> LinkCheck::FileNamed(const std::string& path) {
  const std::string_view base_name = BaseNameView(path);
  std::vector<std::string_view> candidates;
  const auto take = [&](std::string_view candidate) {
    if (candidate == kIndexPage && path.find('/') != std::string::npos) return;
    candidates.push_back(candidate);
  };
  // A few broken links are looked up by a walk over the names; many, in
  // an index made once.
  if (++file_name_lookups_ <= kWalksBeforeIndex) {
    for (const std::string& file : files_) {
      if (BaseNameView(file) == base_name) take(file);
    }
    for (const auto& [page, wrapped] : built_) {
      if (BaseNameView(page) == base_name) take(page);
    }
    if (base_name == kIndexPage) take(kIndexPage);
  } else {
    const auto by_base_name = [](std::string_view a, std::string_view b) {
      return BaseNameView(a) < BaseNameView(b);
    };
    if (by_file_name_.empty()) {
      for (const std::string& file : files_) by_file_name_.push_back(file);
      for (const auto& [page, wrapped] : built_) by_file_name_.push_back(page);
      by_file_name_.push_back(kIndexPage);
      std::stable_sort(by_file_name_.begin(), by_file_name_.end(),
                       by_base_name);
    }
    const auto [first, last] =
        std::equal_range(by_file_name_.begin(), by_file_name_.end(),
                         std::string_view(path), by_base_name);
    for (auto candidate = first; candidate != last; ++candidate) {
      take(*candidate);
    }
  }
  // The best by `score`, higher first; nothing on a tie.
  const auto best_by = [&](auto score) -> std::optional<std::string_view> {
    std::optional<std::string_view> best;
    bool tie = false;
    for (const std::string_view candidate : candidates) {
      if (!best || score(candidate) > score(*best)) {
        best = candidate;
        tie = false;
      } else if (score(candidate) == score(*best)) {
        tie = true;
      }
    }
    return tie ? std::nullopt : best;
  };
  if (candidates.size() <= 1) {
    return candidates.empty() ? std::nullopt
                              : std::optional(candidates.front());
  }
  const auto alike = [&](std::string_view c) { return FoldersAlike(c, path); };
  if (const auto best = best_by(alike); best && alike(*best) > 0) return best;
  for (const std::string_view candidate : candidates) {
    if (alike(candidate) > 0) return std::nullopt;  // two as like
  }
  return best_by(
      [](std::string_view c) { return -std::count(c.begin(), c.end(), '/'); });
}

void LinkCheck::CheckLinks(const LinkSource& source,
                           const std::vector<HtmlItem>& links,
                           std::vector<Finding>& findings) {
  bool source_kept = false;
  for (const HtmlItem& link : links) {
    LinkTarget target = ResolveLink(link.value, source.base);
    if (target.site_absolute && !published_path_.empty() &&
        !FromPublishedPath(source, link, target, findings)) {
      continue;
    }
    switch (target.kind) {
      case LinkKind::kSelf:
        continue;
      case LinkKind::kExternal:
        if (external_ != nullptr) {
          if (std::string url = WebAddress(link.value); !url.empty()) {
            external_->Add(source.shown_path, link.line, std::move(url),
                           link.value);
          }
        }
        continue;
      case LinkKind::kFragment:
        break;
      case LinkKind::kPath: {
        const Presence presence = Find(target);
        if (presence == Presence::kMissing) {
          bool flat = false;
          std::string message = Explain(source, link.value, target, &flat);
          // Links to one missing file are one cause, whatever fragment
          // or spelling each has; the flat output's are each their own.
          std::string cause = flat ? std::string() : "missing " + Shown(target);
          findings.push_back({source.shown_path, link.line, "link",
                              std::move(message), link.value, flat,
                              std::move(cause)});
          continue;
        }
        CheckAboveRoot(source, link, target, findings);
        if (presence == Presence::kFolder) {
          CheckFolderIndex(source, link, target, findings);
        }
        // A link to the replaced page is one fault: its fragment is not
        // looked for in the index page too.
        if (CheckReplacedIndex(source, link, target, findings)) continue;
        break;
      }
    }
    if (!target.has_fragment || !NeedsAnchor(target.fragment)) continue;
    const bool own = target.kind == LinkKind::kFragment;
    // Only a link with a fragment needs its page: most have none.
    const std::string page = own ? source.page : FragmentPage(target);
    if (!own && page.empty()) continue;  // no page: no anchors to look in
    if (!source_kept) {
      pending_sources_.push_back(source.shown_path);
      source_kept = true;
    }
    pending_.push_back(
        {static_cast<std::uint32_t>(pending_sources_.size() - 1), link.line,
         own ? source.use : TemplateUse::kNone, pending_texts_.Keep(link.value),
         pending_texts_.Keep(page), pending_texts_.Keep(target.fragment)});
  }
}

void LinkCheck::CheckFragments(std::vector<Finding>& findings) {
  const std::string kLacks = " has no id or <a name> \"";
  for (const PendingFragment& link : pending_) {
    const std::string& shown_path = pending_sources_[link.source];
    const std::string_view fragment = Text(link.fragment);
    auto start = [&] { return "\"" + std::string(Text(link.url)) + "\": "; };
    if (link.use == TemplateUse::kNone) {
      const std::string page(Text(link.page));
      if (HasAnchor(page, fragment)) continue;
      findings.push_back(
          {shown_path, link.line, "anchor",
           start() + "output/" + page + kLacks + std::string(fragment) + "\"",
           std::string(Text(link.url))});
      continue;
    }
    // A template's own fragment must be found in every page it goes into.
    std::size_t pages = 0;
    std::size_t lacking = 0;
    auto count = [&](std::string_view page) {
      ++pages;
      if (!HasAnchor(std::string(page), fragment)) ++lacking;
    };
    if (link.use != TemplateUse::kIndex) {
      for (const auto& [name, wrapped] : built_) {
        if (wrapped) count(name);
      }
    }
    if (link.use != TemplateUse::kPages) count(kIndexPage);
    if (lacking == 0) continue;
    findings.push_back({shown_path, link.line, "anchor",
                        start() + std::to_string(lacking) + " of " +
                            std::to_string(pages) + " built pages" + kLacks +
                            std::string(fragment) + "\"",
                        std::string(Text(link.url))});
  }
  pending_.clear();
  pending_sources_.clear();
  pending_texts_.Clear();
}

}  // namespace check
