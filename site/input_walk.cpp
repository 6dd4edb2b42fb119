#include "site/input_walk.h"

#include <algorithm>

#include "site/listing.h"
#include "site/site_layout.h"

namespace site {
namespace {

// Every item: pages may be hidden, and so may what is skipped.
constexpr std::uint32_t kAnyItemMask = 0x3F;
// Deeper than any site is laid out; a guard against links that loop.
constexpr std::size_t kMaxDepth = 64;

bool IsHidden(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

}  // namespace

InputWalk::InputWalk(FileSystem& fs)
    : fs_(fs), sorter_(fs, kInputDir), pending_{""} {}

bool InputWalk::Next(std::string& folder, std::vector<ListItem>& pages) {
  if (pending_.empty()) return false;
  folder = std::move(pending_.back());
  pending_.pop_back();
  pages.clear();
  std::vector<std::string> below;
  for (ListItem& item : fs_.ListFolder(kInputDir + folder, "*", kAnyItemMask)) {
    if (item.name == "." || item.name == "..") continue;
    if (item.attributes & kFolder) {
      // .well-known/ is meant for the web server, as in static/.
      if (IsHidden(item.name) && !IsPublishedDotName(item.name)) continue;
      const std::string path = folder + item.name + '/';
      if ((item.attributes & kLink) && !FollowLink(path)) continue;
      if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) <=
          kMaxDepth) {
        below.push_back(path);
      }
      continue;
    }
    if (MatchesPattern(item.name, kPagePattern)) {
      pages.push_back(std::move(item));
      continue;
    }
    sorter_.Take(folder, item, [this](StaticItem asset) {
      assets_.push_back(std::move(asset));
    });
  }
  // Listed by name; the first is taken next.
  pending_.insert(pending_.end(), below.rbegin(), below.rend());
  return true;
}

bool InputWalk::FollowLink(const std::string& below) {
  if (input_real_.empty()) {
    input_real_ = fs_.RealPath(kInputDir);
    if (input_real_.empty() || input_real_.back() != '/') input_real_ += '/';
  }
  const std::string real = fs_.RealPath(kInputDir + below);
  if (real.empty() || (real + '/').starts_with(input_real_)) return false;
  return linked_.insert(real).second;
}

void WalkInputAssets(FileSystem& fs,
                     const std::function<void(StaticItem)>& visit) {
  InputWalk walk(fs);
  std::string folder;
  std::vector<ListItem> pages;
  while (walk.Next(folder, pages)) {
  }
  for (StaticItem& asset : walk.assets()) visit(std::move(asset));
}

}  // namespace site
