#ifndef TARNWELL_PREVIEW_FREE_PORT_H_
#define TARNWELL_PREVIEW_FREE_PORT_H_

#include <string>
#include <vector>

namespace preview {

// Where a server can listen: one port, free on every one of `hosts`.
struct Binding {
  int port = 0;
  std::vector<std::string> hosts;
};

// Finds the first port from `first_port` on, trying `count` ports, on which
// every host can bind; with `first_port` 0 the system picks the port. When
// `drop_missing` is set, hosts the system has no address for (::1 without
// IPv6) are left out, as long as one remains. Sockets bind as the server's
// do: SO_REUSEADDR, and "::" on IPv4 as well. Throws std::runtime_error
// when no port is free or a host cannot be bound at all.
Binding FindFreePort(const std::vector<std::string>& hosts, int first_port,
                     int count, bool drop_missing);

// Socket options for the server's listening sockets, the same as the probe's.
void SetListenOptions(int socket_fd);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_FREE_PORT_H_
