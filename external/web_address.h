#ifndef TARNWELL_EXTERNAL_WEB_ADDRESS_H_
#define TARNWELL_EXTERNAL_WEB_ADDRESS_H_

// What a link to another web site asks of its host, and which links are
// not asked at all.

#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace external {

// A link's address split as the request needs it.
struct WebAddress {
  // The address requested: no fragment, no user name or password (they
  // are never sent), as libcurl normalises it.
  std::string request;
  std::string host;      // in small letters, without the port
  std::string fragment;  // decoded, without "#"; empty when none
  bool has_fragment = false;
};

// Splits `url` (http:// or https://); false for an address libcurl cannot
// read, with the reason in `problem`.
bool SplitWebAddress(const std::string& url, WebAddress& address,
                     std::string& problem);

// Whether `url` matches `pattern`, in which "*" stands for any text
// (none too) and every other character for itself; the whole URL must
// match.
bool MatchesUrlPattern(std::string_view url, std::string_view pattern);

// A host name that names this machine or a private network before any
// lookup: "localhost", a name ending in ".localhost", or an address
// written as such.
bool IsPrivateHostName(std::string_view host);

// An address of a loopback, private, link-local or unspecified network
// (IPv4 or IPv6, IPv4 mapped into IPv6 too).
bool IsPrivateAddress(const sockaddr* address);

// A name under ".invalid", which by its reservation never exists.
bool IsReservedInvalidName(std::string_view host);

}  // namespace external

#endif  // TARNWELL_EXTERNAL_WEB_ADDRESS_H_
