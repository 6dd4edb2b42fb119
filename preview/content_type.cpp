#include "preview/content_type.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace preview {

namespace {

constexpr char kSystemTable[] = "/etc/mime.types";
constexpr std::string_view kUnknown = "application/octet-stream";

struct Mapping {
  std::string_view extension;
  std::string_view type;
};

// What the preview sends whatever the system's table says, or without one:
// the types a page needs to show at all, and those the table names
// otherwise. HTML goes without a charset: the pages are 8-bit text in
// whatever encoding their own <meta> names, and the browser should read
// that. Debian's table calls RSS "application/x-rss+xml" and knows no
// source maps.
constexpr Mapping kOwnTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"map", "application/json"},
    {"rss", "application/rss+xml"},
};

// The build writes its Atom feed under this name, at the top of output/.
constexpr std::string_view kFeedName = "feed.xml";
constexpr std::string_view kFeedType = "application/atom+xml";

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lowered;
}

std::string ReadSystemTable() {
  std::ifstream file(kSystemTable, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

}  // namespace

MediaTypes::MediaTypes(std::string_view table) {
  std::istringstream lines{std::string(table)};
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string type;
    if (!(words >> type)) continue;
    for (std::string extension; words >> extension;) {
      by_extension_.try_emplace(Lowered(extension), type);
    }
  }
  for (const Mapping& own : kOwnTypes) {
    by_extension_[std::string(own.extension)] = own.type;
  }
}

const MediaTypes& MediaTypes::System() {
  static const MediaTypes types(ReadSystemTable());
  return types;
}

std::string_view MediaTypes::For(std::string_view file_name) const {
  if (file_name == kFeedName) return kFeedType;
  const std::size_t slash = file_name.rfind('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return kUnknown;
  const auto found = by_extension_.find(Lowered(file_name.substr(dot + 1)));
  return found == by_extension_.end() ? kUnknown : found->second;
}

std::string_view ContentTypeFor(std::string_view file_name) {
  return MediaTypes::System().For(file_name);
}

bool IsHtml(std::string_view content_type) {
  return content_type == "text/html";
}

}  // namespace preview
