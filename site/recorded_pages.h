#ifndef TARNWELL_SITE_RECORDED_PAGES_H_
#define TARNWELL_SITE_RECORDED_PAGES_H_

// What the build does with the pages its register recorded but no longer
// builds: those of another layout, and in the folders layout those whose
// source is gone.

#include <vector>

#include "site/page_folders.h"

namespace site {

class BuildHost;
class FileSystem;
class NameValueList;

// The layout the register was written in, told by its entries: in the flat
// layout every name is a file name and every category a folder's name; in
// the folders layout a name is a path below output/ whose folder is the
// category ("" at the top). `current` when no entry tells (an empty
// register) or the entries disagree (a hand edit).
Layout RecordedLayout(const NameValueList& reg, Layout current);

// Removes from output/ the page of each entry of `reg` (recorded in
// `layout`) whose position is not set in `keep`, with the folders below
// output/ this leaves empty; logs "Removing ./output/<name>" and tells
// PageRemoved for each. Only names that are paths the layout writes and
// that name a page (*.htm?) are touched, never the index page; a file that
// is not there or cannot be removed stays, and its entry with it.
void RemoveRecordedPages(FileSystem& fs, BuildHost& host,
                         const NameValueList& reg, Layout layout,
                         const std::vector<bool>& keep);

}  // namespace site

#endif  // TARNWELL_SITE_RECORDED_PAGES_H_
