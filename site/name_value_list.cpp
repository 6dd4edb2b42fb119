#include "site/name_value_list.h"

#include <algorithm>
#include <cstddef>
#include <functional>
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

const std::string& NameValueList::LineAt(std::size_t i) const {
  CheckPosition(i);
  return lines_[i];
}

std::string NameValueList::NameAt(std::size_t i) const {
  CheckPosition(i);
  std::string_view name;
  if (!SplitName(lines_[i], name)) return {};
  return std::string(name);
}

void NameValueList::DeleteLine(std::size_t i) {
  CheckPosition(i);
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  // Every later line moved up; the index is rebuilt at the next lookup, so a
  // run of deletions costs one rebuild.
  index_valid_ = false;
}

std::size_t NameValueList::AddLine(std::string text) {
  lines_.push_back(std::move(text));
  const std::size_t i = lines_.size() - 1;
  if (index_valid_) IndexLine(i);
  return i;
}

std::string NameValueList::ValueAt(std::size_t i) const {
  CheckPosition(i);
  const std::size_t equals = lines_[i].find('=');
  if (equals == std::string::npos) return {};
  return lines_[i].substr(equals + 1);
}

void NameValueList::SetValueAt(std::size_t i, std::string_view value) {
  if (value.empty()) {
    DeleteLine(i);
    return;
  }
  CheckPosition(i);
  std::string_view name;
  const bool had_name = SplitName(lines_[i], name);
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  lines_[i] = std::move(line);
  // A line without "=" now takes part in lookups under the empty name, and
  // may come before the line indexed under it so far.
  if (!had_name && index_valid_) IndexLine(i);
}

bool NameValueList::HasName(std::string_view name) const {
  return FindLine(name) != kNotFound;
}

std::string NameValueList::ValueOf(std::string_view name) const {
  const std::size_t i = FindLine(name);
  if (i == kNotFound) return {};
  return lines_[i].substr(lines_[i].find('=') + 1);
}

void NameValueList::SetValueOf(std::string_view name, std::string_view value) {
  const std::size_t i = FindLine(name);
  if (value.empty()) {
    if (i != kNotFound) DeleteLine(i);
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  if (i == kNotFound) {
    AddLine(std::move(line));
  } else {
    // A matching name holds no "=", so the line keeps its folded name and
    // the index stays right.
    lines_[i] = std::move(line);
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
  SplitName(lines_[i], name);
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
  if (!SplitName(lines_[i], name)) return;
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
  lines_.clear();
  index_valid_ = false;
  // Counted first, so the list takes no more room than its lines need.
  std::size_t count = 0;
  ForEachLoadedLine(bytes, [&count](std::size_t, std::size_t) { ++count; });
  lines_.shrink_to_fit();
  lines_.reserve(count);
  ForEachLoadedLine(bytes, [&](std::size_t begin, std::size_t length) {
    lines_.emplace_back(bytes, begin, length);
  });
}

void NameValueList::SaveTo(FileSystem& fs, const std::string& path,
                           SaveMode mode) const {
  std::size_t size = 0;
  for (const std::string& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines_) text.append(line).append("\r\n");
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
