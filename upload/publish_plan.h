#ifndef TARNWELL_UPLOAD_PUBLISH_PLAN_H_
#define TARNWELL_UPLOAD_PUBLISH_PLAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "upload/manifest.h"

namespace upload {

// A file of output/, as its listing found it.
struct LocalFile {
  std::string path;  // below output/: "guide/a.html"
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// What the target lists of the files a publish may touch: each file's size,
// by its path, in the folders it listed ("" and "guide/").
struct TargetListing {
  std::unordered_map<std::string, std::uint64_t> sizes;
  std::unordered_set<std::string> folders;
  // The temporary files cut-off publishes left there.
  std::vector<std::string> parts;

  // Whether the listing shows `path` with `size`, or cannot tell, as its
  // folder was not listed.
  bool Agrees(const std::string& path, std::uint64_t size) const;
};

// What a publish does to make the target hold what output/ holds.
struct PublishPlan {
  // The files to send, pages and assets first, then the index page, the
  // sitemap and the feed, so no page is listed before it is there.
  std::vector<LocalFile> send;
  std::uint64_t send_bytes = 0;
  // Files this program published that output/ no longer holds: removed
  // last. Files it never published are never touched.
  std::vector<std::string> remove;
  std::size_t unchanged = 0;
  // Files the manifest gives, but the target holds otherwise or not at
  // all (changed or removed there by hand): sent again.
  std::size_t disagreeing = 0;
  // The manifest once every step is done.
  Manifest after;
};

// Plans a publish of `files` to a target that holds `published`, as its
// manifest says, and `listed`, as its listing says. A file is unchanged
// when its size and time are those the manifest gives, or else when its
// SHA-256, from `hash`, is, and the listing agrees with the manifest. When
// the manifest cannot be trusted (`published_known` false: the target holds
// none), every file is sent.
PublishPlan PlanPublish(
    std::vector<LocalFile> files, const Manifest& published,
    bool published_known, const TargetListing& listed,
    const std::function<std::string(const LocalFile&)>& hash);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_PUBLISH_PLAN_H_
