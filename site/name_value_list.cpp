#include "site/name_value_list.h"

#include <cstddef>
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

void NameValueList::SetValueAt(std::size_t i, const std::string& value) {
  if (value.empty()) {
    DeleteLine(i);
    return;
  }
  CheckPosition(i);
  const bool had_name = lines_[i].find('=') != std::string::npos;
  lines_[i] = NameAt(i) + "=" + value;
  // A line without "=" now takes part in lookups under the empty name, and
  // may come before the line indexed under it so far.
  if (!had_name && index_valid_) {
    auto [it, added] = first_of_name_.try_emplace(std::string(), i);
    if (!added && it->second > i) it->second = i;
  }
}

bool NameValueList::HasName(std::string_view name) const {
  return FindLine(name) != kNotFound;
}

std::string NameValueList::ValueOf(std::string_view name) const {
  const std::size_t i = FindLine(name);
  if (i == kNotFound) return {};
  return lines_[i].substr(lines_[i].find('=') + 1);
}

void NameValueList::SetValueOf(std::string_view name,
                               const std::string& value) {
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
  const auto it = first_of_name_.find(FoldName(name));
  return it == first_of_name_.end() ? kNotFound : it->second;
}

void NameValueList::IndexLine(std::size_t i) const {
  std::string_view name;
  if (!SplitName(lines_[i], name)) return;
  // Only the first line of a name is ever found.
  first_of_name_.try_emplace(FoldName(name), i);
}

void NameValueList::RebuildIndex() const {
  first_of_name_.clear();
  first_of_name_.reserve(lines_.size());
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
  first_of_name_.clear();
  index_valid_ = false;
  const std::size_t end = bytes.size();
  std::size_t pos = 0;
  while (pos < end && bytes[pos] != '\0') {
    std::size_t line_end = pos;
    while (line_end < end && !IsLineEnd(bytes[line_end])) ++line_end;
    lines_.emplace_back(bytes, pos, line_end - pos);
    pos = line_end;
    if (pos < end && bytes[pos] == '\r') ++pos;
    if (pos < end && bytes[pos] == '\n') ++pos;
  }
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
