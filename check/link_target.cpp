#include "check/link_target.h"

#include <algorithm>
#include <vector>

namespace check {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Browsers strip C0 controls and spaces around a URL and drop every tab and
// line break inside it; for http(s) pages "\" is a path separator. Most
// URLs need none of it and come back as they are; `storage` holds the
// others.
std::string_view CleanUrl(std::string_view url, std::string& storage) {
  // Looked for byte by byte: find_first_of looks up each byte in the set.
  const bool clean =
      std::none_of(url.begin(), url.end(),
                   [](char c) {
                     return c == '\t' || c == '\n' || c == '\r' || c == '\\';
                   }) &&
      (url.empty() || (static_cast<unsigned char>(url.front()) > 0x20 &&
                       static_cast<unsigned char>(url.back()) > 0x20));
  if (clean) return url;
  std::size_t begin = 0;
  std::size_t end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) {
    --end;
  }
  storage.clear();
  storage.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    storage += c == '\\' ? '/' : c;
  }
  return storage;
}

// "name:" before any "/", "?" or "#", the name a letter followed by
// letters, digits, "+", "-" or ".".
bool HasScheme(std::string_view url) {
  if (url.empty() || !IsAsciiAlpha(url[0])) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return true;
    if (!(IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.')) {
      return false;
    }
  }
  return false;
}

void PushSegments(std::string_view folder, std::vector<std::string>& stack) {
  std::size_t start = 0;
  while (start < folder.size()) {
    std::size_t slash = folder.find('/', start);
    if (slash == std::string_view::npos) slash = folder.size();
    if (slash > start) {
      stack.emplace_back(folder.substr(start, slash - start));
    }
    start = slash + 1;
  }
}

// A decoded segment's "/" written as "%2F" again: it stays in its segment.
std::string EncodeSlashes(std::string_view segment) {
  std::string encoded;
  for (const char c : segment) {
    if (c == '/') {
      encoded += "%2F";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::string WebAddress(std::string_view url) {
  std::string storage;
  const std::string_view clean = CleanUrl(url, storage);
  if (clean.starts_with("//")) return "https:" + std::string(clean);
  const auto starts = [&](std::string_view scheme) {
    return clean.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), clean.begin(),
                      [](char a, char b) {
                        return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
                      });
  };
  if (!starts("http://") && !starts("https://")) return {};
  return std::string(clean);
}

LinkTarget ResolveLink(std::string_view url, std::string_view base_folder,
                       std::string_view absolute_root) {
  LinkTarget target;
  std::string storage;
  const std::string_view clean = CleanUrl(url, storage);
  if (clean.starts_with("//") || HasScheme(clean)) {
    target.kind = LinkKind::kExternal;
    return target;
  }
  std::string_view rest = clean;
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    target.has_fragment = true;
    target.fragment = PercentDecode(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t query = rest.find('?');
      query != std::string_view::npos) {
    rest = rest.substr(0, query);
  }
  if (rest.empty()) {
    target.kind = target.has_fragment ? LinkKind::kFragment : LinkKind::kSelf;
    return target;
  }

  target.kind = LinkKind::kPath;
  // Reused from link to link: most links need no allocation else.
  thread_local std::vector<std::string> stack;
  stack.clear();
  if (rest[0] == '/') {
    target.site_absolute = true;
    PushSegments(absolute_root, stack);
    rest.remove_prefix(1);
  } else {
    PushSegments(base_folder, stack);
  }
  // Each segment is decoded before it is looked at: "%2e%2e" is "..", as
  // browsers read it. Empty segments ("a//b") are dropped, as servers do.
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view segment = rest.substr(start, slash - start);
    // Most segments hold no escape, and are taken as they are.
    std::string decoded;
    if (segment.find('%') != std::string_view::npos) {
      decoded = PercentDecode(segment);
      if (decoded.find('/') != std::string::npos) {
        target.encoded_slash = true;
        decoded = EncodeSlashes(decoded);
      }
      segment = decoded;
    }
    if (segment == "..") {
      if (stack.empty()) {
        target.above_root = true;
      } else {
        stack.pop_back();
      }
    } else if (segment != "." && !segment.empty()) {
      stack.emplace_back(segment);
    }
    if (slash == rest.size()) {
      // The last segment decides: "a/", "a/." and "a/.." name folders.
      target.folder = segment.empty() || segment == "." || segment == "..";
      break;
    }
    start = slash + 1;
  }
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) target.path += '/';
    target.path += stack[i];
  }
  return target;
}

}  // namespace check
