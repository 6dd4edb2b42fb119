#ifndef TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_
#define TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_

#include <chrono>
#include <string>

namespace preview {

// Sends `request` exactly as given to 127.0.0.1:`port` and returns all the
// server answers until it closes the connection (the request should say
// "Connection: close"). Throws std::runtime_error when it cannot connect.
std::string RawExchange(int port, const std::string& request);

// The status code of a raw response ("HTTP/1.1 404 Not Found" gives 404),
// -1 if there is none.
int StatusOf(const std::string& response);

// A GET for `target` with "Connection: close", byte for byte; `headers`
// ("Range: bytes=0-1\r\n") go after the Host header.
std::string RawGet(const std::string& target, const std::string& headers = "",
                   const std::string& host = "127.0.0.1");

// A connection to 127.0.0.1 that stays open for as long as a test needs.
class RawConnection {
 public:
  // Throws std::runtime_error when it cannot connect.
  explicit RawConnection(int port);
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();

  void Send(const std::string& bytes);
  // Reads until what was read holds `text`, the server closes the
  // connection or `timeout` passes; returns all that was read so far.
  std::string ReadUntil(const std::string& text,
                        std::chrono::milliseconds timeout);
  // Whether the server closed the connection within `timeout`.
  bool Closed(std::chrono::milliseconds timeout);
  // Closes the connection from the client's side.
  void Close();

 private:
  int fd_;
  bool server_closed_ = false;
  std::string read_;
};

}  // namespace preview

#endif  // TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_
