#ifndef TARNWELL_PREVIEW_HTTP_CONNECTION_H_
#define TARNWELL_PREVIEW_HTTP_CONNECTION_H_

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string_view>

// ConnectionServer overrides process_and_close_socket and calls
// process_request, members the library keeps as it likes and does not
// document; their shape was read from this version. A new version fails
// here, at build time, until its members are read again and this line is
// moved with them.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "cpp-httplib other than 0.11.4: check the members "
              "ConnectionServer overrides and calls (http_connection.h)");

namespace preview {

// The library's server with the preview's own handling of each connection;
// the library still parses the requests and writes the answers.
//  - A whole request head (request line and headers) must arrive within
//    `request_time` of the connection's acceptance (for later requests on
//    it, of their first byte), and be at most `head_size` bytes: a client
//    that sends slowly cannot hold a thread for longer (408, or 431).
//  - Requests sent one after another without waiting (pipelined) are all
//    answered, in order: bytes read past one request are the next one's.
//  - Every wait ends within a tenth of a second of stop(), whatever the
//    client does, so stopping never waits for a client.
//  - A connection whose request has a body, or that the handler marks with
//    CloseAfterThisAnswer, ends after its answer.
//  - The listen backlog is longer than the library's 5, so a browser that
//    opens many connections at once has none dropped.
class ConnectionServer : public httplib::Server {
 public:
  struct Limits {
    std::chrono::milliseconds request_time{3000};
    std::size_t head_size = 16 * 1024;
  };

  // `setup` sees each parsed request before the handlers do.
  ConnectionServer(Limits limits, std::function<void(httplib::Request&)> setup);

  // Call after bind_to_port: a second listen() only changes the backlog.
  void WidenBacklog(int backlog);
  // Closes the socket bound for a server that will never listen on it.
  void ReleasePort();

 private:
  bool process_and_close_socket(socket_t sock) override;

  Limits limits_;
  std::function<void(httplib::Request&)> setup_;
};

// The socket of the connection that the calling thread serves; -1 outside a
// handler of a ConnectionServer.
int CurrentConnectionSocket();

// Ends the calling thread's connection after the answer being made.
void CloseAfterThisAnswer();

// Whether the client has closed `socket` (or at least its sending side).
bool PeerHasClosed(int socket);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_HTTP_CONNECTION_H_
