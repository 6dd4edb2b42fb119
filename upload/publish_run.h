#ifndef TARNWELL_UPLOAD_PUBLISH_RUN_H_
#define TARNWELL_UPLOAD_PUBLISH_RUN_H_

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "publish/site_settings.h"
#include "upload/target.h"

namespace upload {

// Exit statuses of a publish.
inline constexpr int kPublished = 0;
inline constexpr int kPublishFailed = 2;
inline constexpr int kPublishInterrupted = 130;

struct PublishOptions {
  std::string target = {};  // the [publish.NAME] to use; "" for [publish]
  bool dry_run = false;     // say what would be done, do nothing
  int max_deletes = -1;     // --max-deletes; -1 for the target's own
  std::string home = {};    // where ~/.ssh and ~/.netrc are
  bool quiet = false;       // only problems
  // Opens a target; tests give their own. Null: file:// on this machine,
  // the others over libcurl.
  std::function<std::unique_ptr<Target>(
      const publish::SiteSettings::PublishTarget&)>
      open = nullptr;
};

// Makes the target hold what output/ (of the current folder) holds: sends
// what changed since the last publish, as the target's manifest says,
// pages and assets first, the index page, sitemap and feed after them, and
// removes last what this program published there and output/ no longer
// holds (refused above the target's max_deletes). Then writes the manifest
// on the target and beside the register. Progress goes to `err`: one
// updating line on a terminal, a line a file otherwise. Returns kPublished,
// kPublishFailed (said on `err`) or kPublishInterrupted.
int RunPublish(const publish::SiteSettings& settings,
               const PublishOptions& options,
               const std::atomic<bool>& interrupted, std::FILE* out,
               std::FILE* err);

// The local copy of a target's manifest: "upload.txt", "upload-NAME.txt".
std::string LocalManifestPath(const std::string& target);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_PUBLISH_RUN_H_
