#ifndef TARNWELL_PREVIEW_SERVER_OPTIONS_H_
#define TARNWELL_PREVIEW_SERVER_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace preview {

// How the live preview serves: which folder, on which addresses and port,
// with how many threads.
struct ServerOptions {
  // The folder served, the site's output/.
  std::string folder = "output";
  // The addresses listened on, all at one port. With the default pair, an
  // address the system lacks (no IPv6) is left out; an address given
  // explicitly must work. "::" listens on every IPv6 and IPv4 address,
  // "0.0.0.0" on every IPv4 one.
  std::vector<std::string> hosts = {"127.0.0.1", "::1"};
  bool hosts_are_default = true;
  // Names that requests may give as their Host besides the loopback ones
  // and the hosts listened on (see AllowedHosts).
  std::vector<std::string> allowed_hosts;
  // The first port tried; the next ones follow while it is taken on any of
  // the hosts. 0 lets the system choose a free one.
  int port = 8180;
  int ports_to_try = 100;
  // Per address: connections served at once, and accepted connections that
  // may wait for a thread (see BoundedTaskQueue). Event streams take at
  // most half of the serving threads, so pages load beside them.
  std::size_t workers = 32;
  std::size_t waiting = 64;
  // The time a request's line and headers have to arrive in, from the
  // connection's acceptance on.
  std::chrono::milliseconds request_time{3000};
  // Called with each port found free before the servers bind it: another
  // program may take it in between (a test does so here).
  std::function<void(int port)> port_found = nullptr;
};

}  // namespace preview

#endif  // TARNWELL_PREVIEW_SERVER_OPTIONS_H_
