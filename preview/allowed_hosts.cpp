/*
 * Decides whether a request's Host value names this server. The constructor stores names in
 * lowercase with IPv6 addresses in brackets, and Allows compares the incoming value as text,
 * lowercased and without its port, so both sides must keep to the same form. An address outside
 * the list passes only when a wildcard address is listened on.
 */
#include "preview/allowed_hosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace preview {

namespace {

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// An IPv6 address as a Host names it, in brackets; anything else as it is.
std::string AsHostName(std::string_view name) {
  const bool bare_ipv6 =
      name.find(':') != std::string_view::npos && !name.starts_with('[');
  // "::1" becomes "[::1]". The bracketed string is a temporary that lasts until the end of this
  // statement, and Lowercase copies it before then.
  return Lowercase(bare_ipv6 ? "[" + std::string(name) + "]" : name);
}

bool IsIpAddress(const std::string& host) {
  // The parser reads only up to a NUL byte.
  if (host.find('\0') != std::string::npos) return false;
  // Large enough for both families: inet_pton writes 16 bytes for IPv6 and 4 for IPv4.
  in6_addr address;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(),
                       &address) == 1;
  }
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The host part of a Host value without its port, or "" when the value is
// malformed.
std::string_view HostPart(std::string_view value) {
  std::size_t end = value.size();
  if (value.starts_with('[')) {
    end = value.find(']');
    if (end == std::string_view::npos) return {};
    ++end;
  } else {
    end = std::min(value.find(':'), value.size());
  }
  const std::string_view rest = value.substr(end);
  // What follows the name must be a colon and one to five digits, so "localhost:" and "[::1]x" are
  // malformed. A bare "::1" is cut at its first colon, leaving ":1" as the port, and fails too.
  if (!rest.empty()) {
    const std::string_view port = rest.substr(1);
    if (rest.front() != ':' || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      return {};
    }
  }
  return value.substr(0, end);
}

}  // namespace

AllowedHosts::AllowedHosts(const std::vector<std::string>& listened,
                           const std::vector<std::string>& extra)
    : names_{"127.0.0.1", "[::1]", "localhost"} {
  for (const std::string& host : listened) {
    if (host == "0.0.0.0" || host == "::") {
      any_address_ = true;
    } else {
      names_.push_back(AsHostName(host));
    }
  }
  for (const std::string& name : extra) names_.push_back(AsHostName(name));
}

bool AllowedHosts::Allows(std::string_view value) const {
  const std::string host = Lowercase(HostPart(value));
  if (host.empty()) return false;
  if (std::find(names_.begin(), names_.end(), host) != names_.end()) {
    return true;
  }
  return any_address_ && IsIpAddress(host);
}

}  // namespace preview
