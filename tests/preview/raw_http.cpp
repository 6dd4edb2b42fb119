#include "tests/preview/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace preview {

std::string RawExchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(strerror(errno)));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("connect: " + reason);
  }
  // A refused request may be answered before all of it is sent; the
  // answer still counts. The sending side stays open: the server takes a
  // half-closed connection for a closed one and answers nothing.
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[16384];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    response.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return response;
}

int StatusOf(const std::string& response) {
  if (!response.starts_with("HTTP/1.") || response.size() < 12) return -1;
  return std::stoi(response.substr(9, 3));
}

std::string RawGet(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Connection: close\r\n\r\n";
}

}  // namespace preview
