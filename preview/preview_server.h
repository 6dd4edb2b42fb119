#ifndef TARNWELL_PREVIEW_PREVIEW_SERVER_H_
#define TARNWELL_PREVIEW_PREVIEW_SERVER_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "preview/build_events.h"
#include "preview/http_connection.h"
#include "preview/server_options.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace preview {

// How the preview answers a file it could not open, by the open's errno:
// 404 for one that is not there (or not a file, or outside output/), 403
// for one its permissions refuse, 503 while the process has too many files
// open, 500 for a read error.
struct FailedOpen {
  int status;
  const char* page;
};
FailedOpen AnswerFailedOpen(int error);

class AllowedHosts;

// The live preview: serves the files of one folder over HTTP to the local
// browser, with the reload script in every HTML page and the build outcomes
// on the event stream (see live_reload.h). It serves GET and HEAD only,
// answers conditional requests with 304 and ranges with 206, refuses paths
// that would leave the folder, serves no file or folder whose name starts
// with a dot (but .well-known/) and never lists a folder. It answers only
// requests whose Host names it (see AllowedHosts), with 421 and nothing
// else to any other.
class PreviewServer {
 public:
  explicit PreviewServer(ServerOptions options);
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;
  // Stops the server if it still runs.
  ~PreviewServer();

  // Binds every host at the first port that is free on all of them and
  // serves from threads of its own until Stop. Throws std::runtime_error
  // ("no free port from 8180 to 8279 on 127.0.0.1") when it cannot bind.
  void Start();
  // Ends the event streams, stops accepting and joins every thread. Open
  // connections end within about a second.
  void Stop();

  int port() const { return port_; }
  // The address to open in a browser: "http://127.0.0.1:8180/".
  std::string Url() const;
  // Where builds publish their outcomes.
  BuildEvents& events() { return events_; }

 private:
  // Binds a server on port_ for each host; false, with the system's
  // errno and a sentence, when one cannot be bound.
  bool BindServers(int& bind_error, std::string& failure);
  void Handle(const httplib::Request& request, httplib::Response& response);
  void ServeFile(const httplib::Request& request, httplib::Response& response,
                 const std::string& file);
  void ServeEvents(const httplib::Request& request,
                   httplib::Response& response);

  ServerOptions options_;
  std::unique_ptr<AllowedHosts> allowed_hosts_;
  std::string root_;
  int port_ = 0;
  BuildEvents events_;
  std::atomic<std::size_t> streams_{0};
  std::vector<std::unique_ptr<ConnectionServer>> servers_;
  std::vector<std::thread> threads_;
};

}  // namespace preview

#endif  // TARNWELL_PREVIEW_PREVIEW_SERVER_H_
