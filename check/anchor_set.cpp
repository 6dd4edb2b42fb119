#include "check/anchor_set.h"

namespace check {

std::string AnchorSet::Key(std::string_view page, std::string_view anchor) {
  std::string key;
  key.reserve(page.size() + 1 + anchor.size());
  key.append(page).push_back('\0');
  key.append(anchor);
  return key;
}

void AnchorSet::Add(std::string_view page, std::string_view anchor) {
  anchors_.insert(Key(page, anchor));
}

void AnchorSet::AddPageOfUnknownAnchors(std::string_view page) {
  unknown_pages_.emplace(page);
}

bool AnchorSet::Contains(std::string_view page, std::string_view anchor) const {
  thread_local std::string key;
  key.assign(page).push_back('\0');
  key.append(anchor);
  return anchors_.find(std::string_view(key)) != anchors_.end() ||
         (!unknown_pages_.empty() &&
          unknown_pages_.contains(std::string(page)));
}

}  // namespace check
