#include "preview/free_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace preview {

namespace {

struct Probe {
  int fd = -1;
  int port = 0;
  int error = 0;
  bool address_missing = false;
};

// Binds a socket to `host`:`port` as the server would; the caller closes it.
Probe BindProbe(const std::string& host, int port) {
  Probe probe;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
    probe.error = EADDRNOTAVAIL;
    probe.address_missing = true;
    return probe;
  }
  probe.address_missing = true;
  for (addrinfo* address = found; address != nullptr;
       address = address->ai_next) {
    const int fd = ::socket(address->ai_family,
                            address->ai_socktype | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
      probe.error = errno;
      continue;
    }
    SetListenOptions(fd);
    if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0) {
      sockaddr_storage bound = {};
      socklen_t size = sizeof bound;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
      probe.port =
          bound.ss_family == AF_INET6
              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
      probe.fd = fd;
      probe.address_missing = false;
      break;
    }
    probe.error = errno;
    if (errno != EADDRNOTAVAIL && errno != EAFNOSUPPORT) {
      probe.address_missing = false;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return probe;
}

std::string Join(const std::vector<std::string>& hosts) {
  std::string text;
  for (const std::string& host : hosts) {
    if (!text.empty()) text += " and ";
    text += host;
  }
  return text;
}

// Binds every host at `port` (0: the system's choice for the first host);
// returns the port, or 0 when one host could not bind.
int BindAll(const std::vector<std::string>& hosts, int port) {
  std::vector<int> fds;
  int chosen = port;
  for (const std::string& host : hosts) {
    const Probe probe = BindProbe(host, chosen);
    if (probe.fd < 0) {
      chosen = 0;
      break;
    }
    fds.push_back(probe.fd);
    chosen = probe.port;
  }
  for (int fd : fds) ::close(fd);
  return chosen;
}

}  // namespace

void SetListenOptions(int socket_fd) {
  // Only SO_REUSEADDR: with SO_REUSEPORT a second preview would silently
  // share a port that is in use instead of moving on to the next.
  const int yes = 1;
  ::setsockopt(socket_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // As the library sets it on its own sockets after these options: "::"
  // takes the IPv4 port too, so the probe finds a port free on both. Fails
  // harmlessly on an IPv4 socket.
  const int v6only = 0;
  ::setsockopt(socket_fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
}

Binding FindFreePort(const std::vector<std::string>& hosts, int first_port,
                     int count, bool drop_missing) {
  Binding binding;
  for (const std::string& host : hosts) {
    const Probe probe = BindProbe(host, 0);
    if (probe.fd >= 0) {
      ::close(probe.fd);
      binding.hosts.push_back(host);
    } else if (!(drop_missing && probe.address_missing)) {
      throw std::runtime_error("cannot listen on " + host + ": " +
                               std::strerror(probe.error));
    }
  }
  if (binding.hosts.empty()) {
    throw std::runtime_error("cannot listen on " + Join(hosts));
  }
  for (int i = 0; i < count; ++i) {
    const int port = first_port == 0 ? 0 : first_port + i;
    if (port > 65535) break;
    binding.port = BindAll(binding.hosts, port);
    if (binding.port != 0) return binding;
  }
  const std::string range =
      first_port == 0 ? std::string("port")
                      : "port from " + std::to_string(first_port) + " to " +
                            std::to_string(first_port + count - 1);
  throw std::runtime_error("no free " + range + " on " + Join(binding.hosts));
}

}  // namespace preview
