#include "external/web_address.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "check/link_target.h"

namespace external {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsPrivateV4(const unsigned char* b) {
  return b[0] == 0 || b[0] == 10 || b[0] == 127 ||
         (b[0] == 169 && b[1] == 254) ||          // link-local
         (b[0] == 172 && (b[1] & 0xf0) == 16) ||  // 172.16/12
         (b[0] == 192 && b[1] == 168) ||          // 192.168/16
         (b[0] == 100 && (b[1] & 0xc0) == 64);    // shared, 100.64/10
}

bool IsPrivateV6(const unsigned char* b) {
  static const unsigned char kZero[15] = {};
  const bool high_zero = std::equal(kZero, kZero + 10, b);
  if (high_zero && b[10] == 0xff && b[11] == 0xff) return IsPrivateV4(b + 12);
  if (std::equal(kZero, kZero + 15, b) && (b[15] == 0 || b[15] == 1)) {
    return true;  // :: and ::1
  }
  return (b[0] & 0xfe) == 0xfc ||                  // unique local fc00::/7
         (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);  // link-local fe80::/10
}

}  // namespace

bool SplitWebAddress(const std::string& url, WebAddress& address,
                     std::string& problem) {
  std::unique_ptr<CURLU, UrlFree> handle(curl_url());
  if (!handle) {
    problem = "out of memory";
    return false;
  }
  // Spaces and other characters a browser would escape are escaped, as the
  // browser sends them.
  const CURLUcode set =
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_URLENCODE);
  if (set != CURLUE_OK) {
    problem = curl_url_strerror(set);
    return false;
  }
  auto part = [&](CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(handle.get(), which, &text, 0) != CURLUE_OK)
      return std::string();
    std::unique_ptr<char, TextFree> owned(text);
    return std::string(text);
  };
  const std::size_t hash = url.find('#');
  address.has_fragment = hash != std::string::npos;
  address.fragment =
      address.has_fragment ? check::PercentDecode(url.substr(hash + 1)) : "";
  address.host = Lower(part(CURLUPART_HOST));
  if (address.host.empty()) {
    problem = "names no host";
    return false;
  }
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  address.request = part(CURLUPART_URL);
  if (address.request.empty()) {
    problem = "cannot be read as an address";
    return false;
  }
  return true;
}

bool MatchesUrlPattern(std::string_view url, std::string_view pattern) {
  // Greedy matching with one step back to the last "*": linear for one
  // "*", at worst the product of the lengths.
  std::size_t u = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_url = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_url = u;
    } else if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++star_url;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsPrivateHostName(std::string_view host) {
  const std::string lower = Lower(host);
  if (lower == "localhost" || lower.ends_with(".localhost")) return true;
  std::string bare = lower;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  unsigned char bytes[16];
  if (inet_pton(AF_INET, bare.c_str(), bytes) == 1) return IsPrivateV4(bytes);
  if (inet_pton(AF_INET6, bare.c_str(), bytes) == 1) return IsPrivateV6(bytes);
  return false;
}

bool IsPrivateAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return IsPrivateV4(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IsPrivateV6(v6->sin6_addr.s6_addr);
  }
  return false;
}

bool IsReservedInvalidName(std::string_view host) {
  const std::string lower = Lower(host);
  return lower == "invalid" || lower.ends_with(".invalid") ||
         lower.ends_with(".invalid.");
}

}  // namespace external
