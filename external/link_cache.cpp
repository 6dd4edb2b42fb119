#include "external/link_cache.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "site/error.h"
#include "site/file_system.h"

namespace external {
namespace {

constexpr std::string_view kFirstLine = "tarnwell link results 1";

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kFine:
      return "fine";
    case Outcome::kBroken:
      return "broken";
    case Outcome::kMoved:
      return "moved";
    default:
      return nullptr;
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

void LinkCache::Load(site::FileSystem& fs) {
  if (path_.empty() || max_age_.count() == 0) return;
  std::string text;
  try {
    text = fs.ReadFileBytes(path_);
  } catch (const site::Error&) {
    return;  // none yet, or unreadable: every link is asked
  }
  std::unordered_map<std::string, Entry> entries;
  std::string_view rest = text;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return;  // cut short: not ours whole
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (first) {
      if (line != kFirstLine) return;
      first = false;
      continue;
    }
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != 6) return;
    Entry entry{};
    std::string key;
    const std::string checked(fields[0]);
    char* number_end = nullptr;
    entry.checked = static_cast<std::time_t>(
        std::strtoll(checked.c_str(), &number_end, 10));
    if (checked.empty() || *number_end != '\0') return;
    if (fields[1] == "fine") {
      entry.verdict.outcome = Outcome::kFine;
    } else if (fields[1] == "broken") {
      entry.verdict.outcome = Outcome::kBroken;
    } else if (fields[1] == "moved") {
      entry.verdict.outcome = Outcome::kMoved;
    } else {
      return;
    }
    if (!Unescaped(fields[2], key) ||
        !Unescaped(fields[3], entry.verdict.status) ||
        !Unescaped(fields[4], entry.verdict.reason) ||
        !Unescaped(fields[5], entry.verdict.moved_to) || key.empty()) {
      return;
    }
    // Kept while young; a time ahead of the clock is not trusted.
    if (entry.checked <= now_ && now_ - entry.checked < max_age_.count()) {
      entries[std::move(key)] = std::move(entry);
    }
  }
  if (first) return;
  entries_ = std::move(entries);
}

const Verdict* LinkCache::Find(const std::string& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second.verdict;
}

void LinkCache::Put(const std::string& key, const Verdict& verdict) {
  if (OutcomeWord(verdict.outcome) == nullptr || max_age_.count() == 0) return;
  entries_[key] = {now_, verdict};
}

void LinkCache::Save(site::FileSystem& fs) const {
  if (path_.empty() || max_age_.count() == 0) return;
  std::string text(kFirstLine);
  text += '\n';
  for (const auto& [key, entry] : entries_) {
    text += std::to_string(entry.checked) + '\t' +
            OutcomeWord(entry.verdict.outcome) + '\t' + Escaped(key) + '\t' +
            Escaped(entry.verdict.status) + '\t' +
            Escaped(entry.verdict.reason) + '\t' +
            Escaped(entry.verdict.moved_to) + '\n';
  }
  std::error_code error;
  std::filesystem::create_directories(
      std::filesystem::path(path_).parent_path(), error);
  fs.SaveTextFile(path_, text, site::SaveMode::kReplace);
}

std::string CachePath() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/tarnwell/external-links";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.cache/tarnwell/external-links";
  }
  return {};
}

}  // namespace external
