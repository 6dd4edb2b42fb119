#include "site/name_value_list.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "site/error.h"
#include "site/file_system.h"

namespace site {
namespace {

// The name of a line: its text before the first "=", or nothing for a line
// without "=" (which has no name to look up).
bool SplitName(std::string_view line, std::string_view& name) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  name = line.substr(0, equals);
  return true;
}

// The system's wording of a cause ends a message of ours, so its trailing
// full stop, spaces and line end go.
std::string CleanedSystemText(std::string text) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.back());
    if (c > ' ' && c != '.' && c != 0x7F) break;
    text.pop_back();
  }
  return text;
}

// CR and LF end a line; NUL ends the data, and the line that holds it.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Calls add(begin, length) for each line of `bytes`, in order: CR LF, LF
// and CR each end a line, and a NUL ends the data.
template <typename Add>
void ForEachLoadedLine(std::string_view bytes, Add add) {
  const std::size_t end = bytes.size();
  std::size_t pos = 0;
  while (pos < end && bytes[pos] != '\0') {
    std::size_t line_end = pos;
    while (line_end < end && !IsLineEnd(bytes[line_end])) ++line_end;
    add(pos, line_end - pos);
    pos = line_end;
    if (pos < end && bytes[pos] == '\r') ++pos;
    if (pos < end && bytes[pos] == '\n') ++pos;
  }
}

std::string QuotedFullPath(FileSystem& fs, const std::string& path) {
  return "\"" + fs.FullPath(path) + "\". ";
}

}  // namespace

void NameValueList::CheckPosition(std::size_t i) const {
  if (i >= lines_.size()) {
    throw Error("List index out of bounds (" + std::to_string(i) + ")");
  }
}

std::string_view NameValueList::LineAt(std::size_t i) const {
  CheckPosition(i);
  return Line(i);
}

std::string NameValueList::NameAt(std::size_t i) const {
  CheckPosition(i);
  std::string_view name;
  if (!SplitName(Line(i), name)) return {};
  return std::string(name);
}

void NameValueList::DeleteLine(std::size_t i) {
  CheckPosition(i);
  const Span dropped = lines_[i];
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  // Every later line moved up; the index is rebuilt at the next lookup, so a
  // run of deletions costs one rebuild.
  index_valid_ = false;
  Drop(dropped);
}

std::size_t NameValueList::AddLine(std::string_view text) {
  lines_.push_back(Store({text}));
  const std::size_t i = lines_.size() - 1;
  if (index_valid_) IndexLine(i);
  return i;
}

void NameValueList::Reserve(std::size_t lines, std::size_t bytes) {
  lines_.reserve(lines_.size() + lines);
  // One chunk for them all, unless the open one has room.
  if (bytes == 0) return;
  if (open_ == kNotFound ||
      chunks_[open_].capacity() - chunks_[open_].size() < bytes) {
    std::string chunk;
    chunk.reserve(bytes);
    chunks_.push_back(std::move(chunk));
    open_ = chunks_.size() - 1;
  }
}

std::string NameValueList::ValueAt(std::size_t i) const {
  CheckPosition(i);
  const std::string_view line = Line(i);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return std::string(line.substr(equals + 1));
}

void NameValueList::SetValueAt(std::size_t i, std::string_view value) {
  if (value.empty()) {
    DeleteLine(i);
    return;
  }
  CheckPosition(i);
  std::string_view name;
  const bool had_name = SplitName(Line(i), name);
  const Span old = lines_[i];
  lines_[i] = Store({name, "=", value});
  // A line without "=" now takes part in lookups under the empty name, and
  // may come before the line indexed under it so far.
  if (!had_name && index_valid_) IndexLine(i);
  Drop(old);
}

bool NameValueList::HasName(std::string_view name) const {
  return FindLine(name) != kNotFound;
}

std::optional<std::size_t> NameValueList::PositionOf(
    std::string_view name) const {
  const std::size_t i = FindLine(name);
  if (i == kNotFound) return std::nullopt;
  return i;
}

std::string NameValueList::ValueOf(std::string_view name) const {
  const std::size_t i = FindLine(name);
  if (i == kNotFound) return {};
  const std::string_view line = Line(i);
  return std::string(line.substr(line.find('=') + 1));
}

std::optional<std::size_t> NameValueList::SetValueOf(std::string_view name,
                                                      std::string_view value) {
  const std::size_t i = FindLine(name);
  if (value.empty()) {
    if (i != kNotFound) DeleteLine(i);
    return std::nullopt;
  }
  if (i == kNotFound) {
    lines_.push_back(Store({name, "=", value}));
    if (index_valid_) IndexLine(lines_.size() - 1);
    return lines_.size() - 1;
  }
  // A matching name holds no "=", so the line keeps its folded name and the
  // index stays right.
  const Span old = lines_[i];
  lines_[i] = Store({name, "=", value});
  Drop(old);
  return i;
}

NameValueList::Span NameValueList::Store(
    std::initializer_list<std::string_view> pieces) {
  // Short lines share chunks of this size: large enough that a register of
  // 100,000 pages takes about a hundred, small enough that the one being
  // filled wastes little.
  constexpr std::size_t kChunkSize = 64 * 1024;
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  used_ += size;
  if (open_ == kNotFound ||
      chunks_[open_].capacity() - chunks_[open_].size() < size) {
    // A new chunk: the vector of chunks may move the strings (and a short
    // string's bytes with them), so the pieces are joined into it first.
    std::string chunk;
    chunk.reserve(std::max(size, kChunkSize));
    for (const std::string_view piece : pieces) chunk.append(piece);
    chunks_.push_back(std::move(chunk));
    // A line longer than a chunk fills its own; the open chunk stays open.
    if (size < kChunkSize || open_ == kNotFound) open_ = chunks_.size() - 1;
    return Span{chunks_.size() - 1, 0, size};
  }
  std::string& chunk = chunks_[open_];
  const Span span{open_, chunk.size(), size};
  // With room enough no byte moves, so views of the chunks stay valid.
  for (const std::string_view piece : pieces) chunk.append(piece);
  return span;
}

void NameValueList::Drop(const Span& span) {
  used_ -= span.size;
  unused_ += span.size;
  PackIfSparse();
}

void NameValueList::PackIfSparse() {
  if (unused_ <= used_ || unused_ < 4096) return;
  std::vector<std::string> old;
  old.swap(chunks_);
  open_ = kNotFound;
  used_ = 0;
  unused_ = 0;
  for (Span& span : lines_) {
    span = Store({std::string_view(old[span.chunk]).substr(span.begin,
                                                           span.size)});
  }
}

std::size_t NameValueList::FindLine(std::string_view name) const {
  if (!index_valid_) RebuildIndex();
  if (slots_.empty()) return kNotFound;
  const std::size_t slot = SlotOf(FoldName(name));
  return slots_[slot] == 0 ? kNotFound : slots_[slot] - 1;
}

std::size_t NameValueList::SlotOf(std::string_view folded) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>()(folded) & mask;
  while (slots_[slot] != 0 && FoldedNameOf(slots_[slot] - 1) != folded) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::string NameValueList::FoldedNameOf(std::size_t i) const {
  std::string_view name;
  SplitName(Line(i), name);
  return FoldName(name);
}

void NameValueList::ReserveSlot() const {
  if (2 * (indexed_ + 1) <= slots_.size()) return;
  std::vector<std::size_t> old(std::max<std::size_t>(16, 2 * slots_.size()));
  old.swap(slots_);
  // Each folded name is in the table once, so the entries move over as
  // they are, in any order.
  for (const std::size_t entry : old) {
    if (entry != 0) slots_[SlotOf(FoldedNameOf(entry - 1))] = entry;
  }
}

void NameValueList::IndexLine(std::size_t i) const {
  std::string_view name;
  if (!SplitName(Line(i), name)) return;
  ReserveSlot();
  const std::size_t slot = SlotOf(FoldName(name));
  if (slots_[slot] == 0) {
    slots_[slot] = i + 1;
    ++indexed_;
  } else if (slots_[slot] - 1 > i) {
    // Only the first line of a name is ever found.
    slots_[slot] = i + 1;
  }
}

void NameValueList::RebuildIndex() const {
  std::size_t size = 16;
  while (size < 2 * lines_.size()) size *= 2;
  slots_.assign(size, 0);
  indexed_ = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) IndexLine(i);
  index_valid_ = true;
}

void NameValueList::LoadFrom(FileSystem& fs, const std::string& path) {
  std::string bytes;
  try {
    bytes = fs.ReadFileBytes(path);
  } catch (const Error& e) {
    throw Error("Cannot open file " + QuotedFullPath(fs, path) +
                    CleanedSystemText(e.system_text()),
                e.code(), path, e.system_text(), e.step());
  }
  // The file's bytes become the first chunk: each line is a span of them,
  // and the line ends between them are unused bytes.
  index_valid_ = false;
  std::size_t count = 0;
  ForEachLoadedLine(bytes, [&count](std::size_t, std::size_t) { ++count; });
  lines_.clear();
  lines_.shrink_to_fit();
  lines_.reserve(count);
  used_ = 0;
  ForEachLoadedLine(bytes, [&](std::size_t begin, std::size_t length) {
    lines_.push_back(Span{0, begin, length});
    used_ += length;
  });
  unused_ = bytes.size() - used_;
  chunks_.clear();
  chunks_.push_back(std::move(bytes));
  open_ = kNotFound;  // full: new lines start a chunk of their own
  // Whatever follows a NUL is never a line.
  PackIfSparse();
}

void NameValueList::SaveTo(FileSystem& fs, const std::string& path,
                           SaveMode mode) const {
  std::size_t size = 0;
  for (const Span& span : lines_) size += span.size + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    text.append(Line(i)).append("\r\n");
  }
  try {
    fs.SaveTextFile(path, text, mode);
  } catch (const Error& e) {
    if (e.step() == Error::Step::kTransfer) {
      throw Error("Stream write error", e.code(), path, e.system_text(),
                  e.step());
    }
    throw Error("Cannot create file " + QuotedFullPath(fs, path) +
                    CleanedSystemText(e.system_text()),
                e.code(), path, e.system_text(), e.step());
  }
}

}  // namespace site
