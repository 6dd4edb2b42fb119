#ifndef TARNWELL_PREVIEW_ALLOWED_HOSTS_H_
#define TARNWELL_PREVIEW_ALLOWED_HOSTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace preview {

// The names a request's Host header may give for the preview to answer it.
// A page of another site that a browser shows can reach the preview through
// a name of its own that it points at this machine (DNS rebinding); the
// browser then sends that name as the Host, which the preview refuses.
class AllowedHosts {
 public:
  // Always 127.0.0.1, [::1] and localhost; also each of `listened` (the
  // addresses or names listened on) and `extra` (names given by the user),
  // in any letter case. Listening on every address (0.0.0.0 or ::) also
  // allows any IP address: a browser sends one only when it was asked for
  // it, never for a name that a page made up.
  AllowedHosts(const std::vector<std::string>& listened,
               const std::vector<std::string>& extra);

  // Whether `host`, a Host header's value ("name", "name:port", "[::1]:8180"),
  // is allowed; the port is not compared. An empty or malformed value is not.
  bool Allows(std::string_view host) const;

 private:
  std::vector<std::string> names_;
  bool any_address_ = false;
};

}  // namespace preview

#endif  // TARNWELL_PREVIEW_ALLOWED_HOSTS_H_
