/*
 * Stores each page and anchor pair as one joined text, kept once however often it is added.
 */
#include "check/anchor_set.h"

namespace check {

std::string_view AnchorSet::Key(std::string_view page,
                                std::string_view anchor) {
  thread_local std::string key;
  key.assign(page).push_back('\0');
  key.append(anchor);
  return key;
}

void AnchorSet::Add(std::string_view page, std::string_view anchor) {
  const TextStore::Ref kept = keys_.Keep(Key(page, anchor));
  // The set must view the kept copy, not Key's buffer, which the thread's next call overwrites; a
  // duplicate's copy is dropped again.
  if (!anchors_.insert(keys_.Text(kept)).second) keys_.DropLast(kept);
}

void AnchorSet::AddPageOfUnknownAnchors(std::string_view page) {
  unknown_pages_.emplace(page);
}

bool AnchorSet::Contains(std::string_view page, std::string_view anchor) const {
  return anchors_.contains(Key(page, anchor)) ||
         (!unknown_pages_.empty() &&
          unknown_pages_.contains(std::string(page)));
}

}  // namespace check
