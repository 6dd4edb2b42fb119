#ifndef TARNWELL_SITE_NAME_VALUE_LIST_H_
#define TARNWELL_SITE_NAME_VALUE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/file_system.h"

namespace site {

class FileSystem;

// An ordered, never sorted list of 8-bit lines read as name=value pairs,
// split at each line's first "=". Names match when equal after case folding
// (FoldName); the first matching line wins, and lines without "=" take no
// part in lookups. An empty value and a missing name are the same to the
// value operations.
//
// Lookups by name cost O(1): an index from folded name to the first line of
// that name is kept beside the lines, rebuilt in one pass after a deletion.
// The lines' bytes lie back to back in a few large chunks (a loaded file's
// bytes become the first chunk as they are), each line a span of one; the
// index holds only positions, in an open-addressed table at most half full.
// So a line costs its bytes and a few words, however many lines a large
// site's register holds. A changed or removed line leaves its bytes unused
// until they outweigh the lines in use, when the lines are packed again.
class NameValueList {
 public:
  std::size_t Count() const { return lines_.size(); }

  // Throw "List index out of bounds (%d)" for a position outside the list.
  // The view that LineAt gives is valid until the list next changes.
  std::string_view LineAt(std::size_t i) const;
  std::string NameAt(std::size_t i) const;
  void DeleteLine(std::size_t i);

  // Appends `text` as the last line, whatever its name, and returns its
  // position.
  std::size_t AddLine(std::string_view text);
  // Makes room for `lines` more lines holding `bytes` bytes in all.
  void Reserve(std::size_t lines, std::size_t bytes);

  // The text after the first "=" of line i (empty for a line without "=").
  std::string ValueAt(std::size_t i) const;
  // Line i becomes its name, "=" and `value`; an empty value deletes it.
  void SetValueAt(std::size_t i, std::string_view value);

  // True when some line with "=" has a name that matches `name`, whatever
  // its value (an empty one included).
  bool HasName(std::string_view name) const;
  // The position of the first line whose name matches, if one does.
  std::optional<std::size_t> PositionOf(std::string_view name) const;
  // The value of the first line whose name matches; empty if none does.
  std::string ValueOf(std::string_view name) const;
  // The first matching line becomes `name` as passed, "=" and `value`, in its
  // place; with no match the pair becomes the last line. Returns the line's
  // position. An empty value deletes the first matching line instead, and
  // returns nothing.
  std::optional<std::size_t> SetValueOf(std::string_view name,
                                        std::string_view value);

  // Keeps the lines for which keep(i) is true, in order, in one pass.
  // keep(i) is asked once per line, in order, and may read line i (through
  // LineAt, NameAt or ValueAt); the lines before it are being moved.
  template <typename Predicate>
  void RemoveUnless(Predicate keep);

  // Replaces all lines with those of the file: CR LF, LF and CR end lines, a
  // NUL byte ends the data. Throws "Cannot open file "%s". %s".
  void LoadFrom(FileSystem& fs, const std::string& path);
  // Writes every line followed by CR LF, replacing the file as `mode` says.
  // Throws "Cannot create file "%s". %s" or "Stream write error".
  void SaveTo(FileSystem& fs, const std::string& path,
              SaveMode mode = SaveMode::kReplace) const;

 private:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  // The position of the first line whose name matches, or kNotFound.
  std::size_t FindLine(std::string_view name) const;
  void CheckPosition(std::size_t i) const;
  // Enters line i (if it has "=") under its folded name, unless a line
  // before it holds that name already.
  void IndexLine(std::size_t i) const;
  void RebuildIndex() const;
  // The slot that holds a line named `folded`, or the empty slot where one
  // would go.
  std::size_t SlotOf(std::string_view folded) const;
  // The folded name of line i, which has "=".
  std::string FoldedNameOf(std::size_t i) const;
  // Makes room for one more name, keeping the table at most half full.
  void ReserveSlot() const;
  std::string_view Line(std::size_t i) const {
    const Span& span = lines_[i];
    return std::string_view(chunks_[span.chunk]).substr(span.begin, span.size);
  }
  // Where a line's bytes lie: chunk, offset and length.
  struct Span {
    std::uint64_t chunk : 24;
    std::uint64_t begin : 40;
    std::size_t size;
  };
  // Appends the pieces, joined, as one line's bytes and gives their span; a
  // piece may be a view of the list's own bytes.
  Span Store(std::initializer_list<std::string_view> pieces);
  // Counts the bytes of a line no longer in use, and packs the bytes in use
  // into new chunks once the unused ones outweigh them.
  void Drop(const Span& span);
  void PackIfSparse();

  // The lines' bytes. A chunk never grows beyond the room it was made with,
  // so storing a line never moves the bytes of others (which the new line
  // may be copied from); new lines go to the open chunk, and one too large
  // for a chunk gets one of its own.
  std::vector<std::string> chunks_;
  std::size_t open_ = kNotFound;  // the chunk that takes new short lines
  std::vector<Span> lines_;
  std::size_t used_ = 0;    // bytes that lines hold
  std::size_t unused_ = 0;  // bytes of chunks that no line holds
  // Line position + 1 of the first line of each folded name, placed by the
  // name's hash with linear probing; 0 marks an empty slot. The size is 0 or
  // a power of two.
  mutable std::vector<std::size_t> slots_;
  mutable std::size_t indexed_ = 0;  // occupied slots
  mutable bool index_valid_ = true;
};

// `name` with its letters folded for comparison: ASCII letters always; the
// other letters of valid UTF-8 by simple case folding. Bytes of invalid
// UTF-8 stay as they are.
std::string FoldName(std::string_view name);

template <typename Predicate>
void NameValueList::RemoveUnless(Predicate keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (keep(i)) {
      lines_[kept++] = lines_[i];
    } else {
      used_ -= lines_[i].size;
      unused_ += lines_[i].size;
    }
  }
  lines_.resize(kept);
  index_valid_ = false;
  PackIfSparse();
}

}  // namespace site

#endif  // TARNWELL_SITE_NAME_VALUE_LIST_H_
