#include "preview/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "preview/bounded_task_queue.h"
#include "preview/request_head.h"

namespace preview {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server stops.
constexpr std::chrono::milliseconds kStopCheck{100};
// How long a closing connection reads what the client still sends, so that
// closing with unread bytes does not reset the connection and lose the
// answer on its way.
constexpr std::chrono::milliseconds kDrainTime{200};
// How long a write that makes no headway keeps its thread while other
// connections wait for one.
constexpr std::chrono::milliseconds kStallWhileOthersWait{250};
constexpr Clock::time_point kNever = Clock::time_point::max();

struct ConnectionState {
  int socket = -1;
  bool close_after = false;
};

thread_local ConnectionState* current_connection = nullptr;

enum class Wait { kReady, kTimedOut, kStopped, kFailed };

// Waits until `socket` is ready for `events` or `deadline` passes, ending
// early when `listening` is closed: the server stops.
Wait WaitFor(int socket, short events, Clock::time_point deadline,
             const std::atomic<socket_t>& listening) {
  while (true) {
    if (listening == INVALID_SOCKET) return Wait::kStopped;
    // Past the deadline the socket is still looked at once: what arrived
    // while the connection waited for a thread counts.
    const Clock::duration left = deadline - Clock::now();
    const auto slice =
        std::clamp<Clock::duration>(left, Clock::duration(0), kStopCheck);
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(slice).count();
    pollfd ready = {socket, events, 0};
    const int count = ::poll(&ready, 1, static_cast<int>(milliseconds));
    if (count > 0) return Wait::kReady;
    if (count < 0 && errno != EINTR) return Wait::kFailed;
    if (count == 0 && left <= Clock::duration(0)) return Wait::kTimedOut;
  }
}

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
    port = ntohs(ipv6.sin6_port);
  } else if (address.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
    port = ntohs(ipv4.sin_port);
  }
  ip = text;
}

// Bytes read from a connection and not yet handed to the library.
class Input {
 public:
  std::size_t size() const { return bytes_.size() - start_; }
  bool empty() const { return size() == 0; }
  std::string_view view() const {
    return std::string_view(bytes_).substr(start_);
  }
  std::size_t Take(char* to, std::size_t wanted) {
    const std::size_t count = std::min(wanted, size());
    std::memcpy(to, bytes_.data() + start_, count);
    start_ += count;
    return count;
  }
  // Receives what the socket holds; false when the client closed it.
  bool Receive(int socket) {
    Compact();
    char buffer[4096];
    while (true) {
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  void Compact() {
    bytes_.erase(0, start_);
    start_ = 0;
  }
  // Drops `count` bytes at `offset` of view().
  void Erase(std::size_t offset, std::size_t count) {
    bytes_.erase(start_ + offset, count);
  }

 private:
  std::string bytes_;
  std::size_t start_ = 0;
};

// Where the head of the request at the start of `input` ends, just after
// its blank line (the library ends a head at the first line that is only
// "\r\n"); npos while it is incomplete. `*scanned` keeps how far earlier
// calls looked.
std::size_t HeadEnd(std::string_view input, std::size_t* scanned) {
  const std::size_t from = *scanned >= 2 ? *scanned - 2 : 0;
  const std::size_t at = input.find("\n\r\n", from);
  *scanned = input.size();
  return at == std::string_view::npos ? at : at + 3;
}

// The stream the library reads one request from and writes its answer to:
// reads come from the bytes already read, writes wait for the socket in
// short steps so that a stopping server never waits for a client.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int socket, Input& input, Clock::time_point read_deadline,
                   std::chrono::seconds write_time,
                   const std::atomic<socket_t>& listening)
      : socket_(socket),
        input_(input),
        read_deadline_(read_deadline),
        write_time_(write_time),
        listening_(listening) {}

  bool is_readable() const override { return !input_.empty(); }
  bool is_writable() const override {
    return WaitFor(socket_, POLLOUT, Clock::now() + write_time_, listening_) ==
           Wait::kReady;
  }
  ssize_t read(char* to, size_t size) override {
    if (input_.empty()) {
      if (WaitFor(socket_, POLLIN, read_deadline_, listening_) !=
              Wait::kReady ||
          !input_.Receive(socket_) || input_.empty()) {
        return -1;
      }
    }
    return static_cast<ssize_t>(input_.Take(to, size));
  }
  ssize_t write(const char* from, size_t size) override {
    // A client that takes nothing holds its thread for the write time at
    // most, and only a moment while other connections wait for a thread:
    // clients that never read cannot keep the others waiting.
    const Clock::time_point deadline = Clock::now() + write_time_;
    while (true) {
      const Clock::time_point moment = Clock::now() + kStallWhileOthersWait;
      const Wait wait =
          WaitFor(socket_, POLLOUT, std::min(deadline, moment), listening_);
      if (wait == Wait::kTimedOut && Clock::now() < deadline &&
          !BoundedTaskQueue::OthersWaitForAThread()) {
        continue;
      }
      if (wait != Wait::kReady) return -1;
      const ssize_t sent =
          ::send(socket_, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent >= 0) return sent;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return -1;
      }
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    ::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    AddressOf(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    AddressOf(address, ip, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  const int socket_;
  Input& input_;
  const Clock::time_point read_deadline_;
  const std::chrono::seconds write_time_;
  const std::atomic<socket_t>& listening_;
};

// An answer the library never sees: the request could not be read.
void AnswerUnread(int socket, int status, const char* reason) {
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " +
                             reason +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n"
                             "X-Content-Type-Options: nosniff\r\n\r\n";
  ::send(socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Ends the connection, reading briefly what the client still sends.
void CloseConnection(int socket, const std::atomic<socket_t>& listening) {
  ::shutdown(socket, SHUT_WR);
  const Clock::time_point until = Clock::now() + kDrainTime;
  char buffer[4096];
  while (WaitFor(socket, POLLIN, until, listening) == Wait::kReady &&
         ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
  ::close(socket);
}

bool HasBody(const httplib::Request& request) {
  const std::string length = request.get_header_value("Content-Length");
  return (!length.empty() && length != "0") ||
         request.has_header("Transfer-Encoding");
}

}  // namespace

ConnectionServer::ConnectionServer(Limits limits,
                                   std::function<void(httplib::Request&)> setup)
    : limits_(limits), setup_(std::move(setup)) {}

void ConnectionServer::WidenBacklog(int backlog) {
  ::listen(svr_sock_, backlog);
}

void ConnectionServer::ReleasePort() {
  const socket_t socket = svr_sock_.exchange(INVALID_SOCKET);
  if (socket != INVALID_SOCKET) ::close(socket);
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  ConnectionState state;
  state.socket = sock;
  current_connection = &state;
  Clock::time_point accepted = BoundedTaskQueue::CurrentTaskQueuedAt();
  if (accepted == Clock::time_point()) accepted = Clock::now();
  Input input;
  Clock::time_point head_deadline = accepted + limits_.request_time;
  Clock::time_point idle_deadline = head_deadline;
  for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
    if (served > 0) {
      // A later request has its own time, from its first byte on.
      idle_deadline =
          Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
      head_deadline =
          input.empty() ? kNever : Clock::now() + limits_.request_time;
    }
    std::size_t scanned = 0;
    std::size_t head_end = std::string_view::npos;
    bool readable = true;
    while ((head_end = HeadEnd(input.view(), &scanned)) ==
               std::string_view::npos &&
           input.size() <= limits_.head_size) {
      const bool started = !input.empty();
      const Wait wait = WaitFor(
          sock, POLLIN, started ? head_deadline : idle_deadline, svr_sock_);
      if (wait == Wait::kTimedOut && started) {
        AnswerUnread(sock, 408, "Request Timeout");
      }
      if (wait != Wait::kReady || !input.Receive(sock)) {
        readable = false;
        break;
      }
      if (!started && head_deadline == kNever) {
        head_deadline = Clock::now() + limits_.request_time;
      }
    }
    if (!readable) break;
    if (head_end == std::string_view::npos || head_end > limits_.head_size) {
      AnswerUnread(sock, 431, "Request Header Fields Too Large");
      break;
    }
    const HeadScreening screening =
        ScreenRequestHead(input.view().substr(0, head_end));
    if (screening.conflicting_lengths) {
      AnswerUnread(sock, 400, "Bad Request");
      break;
    }
    for (auto line = screening.ignored_ranges.rbegin();
         line != screening.ignored_ranges.rend(); ++line) {
      input.Erase(line->first, line->second);
    }
    ConnectionStream stream(sock, input, head_deadline,
                            std::chrono::seconds(write_timeout_sec_),
                            svr_sock_);
    const bool last = served + 1 == keep_alive_max_count_;
    bool connection_closed = false;
    bool set_up = false;
    state.close_after = false;
    const bool answered = process_request(stream, last, connection_closed,
                                          [&](httplib::Request& request) {
                                            set_up = true;
                                            // The handlers answer ranges
                                            // themselves.
                                            request.ranges.clear();
                                            // Its body is never read, so no
                                            // request can follow it.
                                            if (HasBody(request))
                                              state.close_after = true;
                                            if (setup_) setup_(request);
                                          });
    // Without setup the library refused the request before reading all of
    // it: what follows is no request.
    if (!answered || connection_closed || state.close_after || !set_up) break;
  }
  current_connection = nullptr;
  CloseConnection(sock, svr_sock_);
  return true;
}

int CurrentConnectionSocket() {
  return current_connection == nullptr ? -1 : current_connection->socket;
}

void CloseAfterThisAnswer() {
  if (current_connection != nullptr) current_connection->close_after = true;
}

bool PeerHasClosed(int socket) {
  pollfd state = {socket, POLLRDHUP, 0};
  if (::poll(&state, 1, 0) <= 0) return false;
  return (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace preview
