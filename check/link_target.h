#ifndef TARNWELL_CHECK_LINK_TARGET_H_
#define TARNWELL_CHECK_LINK_TARGET_H_

#include <string>
#include <string_view>

namespace check {

enum class LinkKind {
  kSelf,      // empty, or only a query: the page itself
  kExternal,  // a scheme ("https:", "mailto:") or "//": never looked at
  kFragment,  // "#name" alone: a place in the same page
  kPath,      // a file of the site, relative or site-absolute
};

// Where an href or src value leads, worked out as a browser does: spaces
// around it and line breaks and tabs inside it dropped, "\" read as "/",
// the query dropped, "." and ".." segments resolved, "%XX" decoded in each
// segment after the path is split, so "%2F" never separates segments.
struct LinkTarget {
  LinkKind kind = LinkKind::kSelf;
  // For kPath: the target below the root, '/'-separated, decoded, without
  // a leading '/'; "" for the root itself.
  std::string path = {};
  // The path ends in "/" (or "." or ".."), or is the root: a folder is meant.
  bool folder = false;
  // A ".." went above the root; a browser drops it, and so does `path`.
  bool above_root = false;
  bool has_fragment = false;
  std::string fragment = {};  // decoded, without the "#"
  // A segment holds "%2F": a "/" inside a name, not between names. `path`
  // keeps it as "%2F", since no file's name can hold a "/".
  bool encoded_slash = false;
  // Written from the server's root ("/a.html"), not from the page.
  bool site_absolute = false;

  bool operator==(const LinkTarget&) const = default;
};

// Resolves `url` from a page in `base_folder` ("" for a page at the root,
// else "sub/" with a trailing '/'). A site-absolute path ("/a/b.html") is
// taken from `absolute_root` (same form as `base_folder`). Never fails.
LinkTarget ResolveLink(std::string_view url, std::string_view base_folder,
                       std::string_view absolute_root = "");

// The http:// or https:// address `url` leads to, as a browser reads it
// (cleaned as ResolveLink cleans it; "//host/..." taken as https), or ""
// for a link that leads to no other web site.
std::string WebAddress(std::string_view url);

// `text` with every "%XX" (two hex digits) replaced by its byte; any other
// "%" stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace check

#endif  // TARNWELL_CHECK_LINK_TARGET_H_
