/*
 * Compares the local files with the manifest and the target's listing to decide what to send, keep
 * and remove. Files are sorted into sending order first, and the manifest to be is built
 * alongside, which then shows which published files have gone.
 */
#include "upload/publish_plan.h"

#include <algorithm>
#include <utility>

#include "site/site_layout.h"
#include "upload/target.h"

namespace upload {
namespace {

// The files that list or announce the others go last, in this order.
int SendOrder(const std::string& path) {
  if (path == site::kIndexPage) return 1;
  if (path == site::kSitemapName) return 2;
  if (path == site::kFeedName) return 3;
  return 0;
}

}  // namespace

bool TargetListing::Agrees(const std::string& path, std::uint64_t size) const {
  // An unlisted folder proves nothing, so the manifest's word stands.
  if (!folders.contains(FolderOf(path))) return true;
  const auto found = sizes.find(path);
  return found != sizes.end() && found->second == size;
}

PublishPlan PlanPublish(
    std::vector<LocalFile> files, const Manifest& published,
    bool published_known, const TargetListing& listed,
    const std::function<std::string(const LocalFile&)>& hash) {
  PublishPlan plan;
  std::sort(files.begin(), files.end(),
            [](const LocalFile& a, const LocalFile& b) {
              const int order_a = SendOrder(a.path);
              const int order_b = SendOrder(b.path);
              return order_a != order_b ? order_a < order_b : a.path < b.path;
            });
  for (LocalFile& file : files) {
    auto before = published.find(file.path);
    if (published_known && before != published.end() &&
        !listed.Agrees(file.path, before->second.size)) {
      ++plan.disagreeing;
      // Forgetting the entry makes both comparisons below fail, so the file is sent even if its
      // content never changed here.
      before = published.end();
    }
    PublishedFile now{file.size, file.mtime_ns, {}};
    // Equal size and time spare reading the file; the known hash is carried over.
    if (published_known && before != published.end() &&
        before->second.size == file.size &&
        before->second.mtime_ns == file.mtime_ns) {
      plan.after[file.path] = before->second;
      ++plan.unchanged;
      continue;
    }
    now.sha256 = hash(file);
    // A file rebuilt with the same content has a new time but the same hash: it is not sent, and
    // its new time in plan.after spares the hashing next time.
    const bool same = published_known && before != published.end() &&
                      before->second.size == file.size &&
                      before->second.sha256 == now.sha256;
    plan.after[file.path] = now;
    if (same) {
      ++plan.unchanged;
      continue;
    }
    plan.send_bytes += file.size;
    // Moved last, as the lines above still need its path and size.
    plan.send.push_back(std::move(file));
  }
  // This also holds when published_known is false: the entries then cannot excuse a file from
  // being sent, but they still name what to remove.
  for (const auto& [path, file] : published) {
    if (!plan.after.contains(path)) plan.remove.push_back(path);
  }
  return plan;
}

}  // namespace upload
