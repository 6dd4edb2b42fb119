/*
 * Talks HTTP over plain loopback sockets, so that a test decides the exact bytes on the wire.
 * RawExchange covers one request on one connection, gathering the answer until the server closes,
 * and StatusOf picks the code out of such text. RawConnection keeps its socket between calls:
 * ReadUntil adds to a buffer that is never emptied, and Closed does its waiting through ReadUntil,
 * so what it reads also turns up in later results.
 */
#include "tests/preview/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace preview {

namespace {

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::runtime_error("socket: " + std::string(strerror(errno)));
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    // Taken before close(), which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("connect: " + reason);
  }
  return fd;
}

}  // namespace

std::string RawExchange(int port, const std::string& request) {
  const int fd = Connect(port);
  // A refused request may be answered before all of it is sent; the
  // answer still counts. The sending side stays open: the server takes a
  // half-closed connection for a closed one and answers nothing.
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[16384];
  // Zero means the server closed its side. An error other than an interrupted call also ends the
  // loop, and whatever arrived before it is still returned.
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
  // "HTTP/1.1 " fills positions 0 to 8, so the code stands at 9 to 11 and needs at least 12
  // characters.
  if (!response.starts_with("HTTP/1.") || response.size() < 12) return -1;
  return std::stoi(response.substr(9, 3));
}

std::string RawGet(const std::string& target, const std::string& headers,
                   const std::string& host) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
         "Connection: close\r\n\r\n";
}

RawConnection::RawConnection(int port) : fd_(Connect(port)) {}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Send(const std::string& bytes) {
  ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string RawConnection::ReadUntil(const std::string& text,
                                     std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // The search covers everything read since connecting, so text that came in earlier returns at
  // once, without waiting.
  while (read_.find(text) == std::string::npos && !server_closed_ && fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready = {fd_, POLLIN, 0};
    // A timed-out or interrupted poll goes back to the loop's checks, where the time left decides
    // whether to wait again.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      server_closed_ = true;
    } else {
      read_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return read_;
}

bool RawConnection::Closed(std::chrono::milliseconds timeout) {
  // Text that no answer holds: reads until the end or the timeout.
  ReadUntil(std::string(1, '\0') + "never sent", timeout);
  return server_closed_;
}

void RawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close, such as the destructor's, do nothing, and ends ReadUntil's loop before
  // it polls.
  fd_ = -1;
}

}  // namespace preview
