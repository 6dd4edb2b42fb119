#include "preview/preview_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <stdexcept>
#include <utility>

#include <httplib.h>

#include "preview/bounded_task_queue.h"
#include "preview/conditional.h"
#include "preview/content_type.h"
#include "preview/free_port.h"
#include "preview/live_reload.h"
#include "preview/open_beneath.h"
#include "preview/request_path.h"

namespace preview {

namespace {

constexpr char kNotFoundPage[] =
    "<!DOCTYPE html>\n<html><head><title>Not found</title></head>\n"
    "<body><h1>Not found</h1><p>output/ holds no such file.</p></body>"
    "</html>\n";
constexpr char kBadRequestPage[] =
    "<!DOCTYPE html>\n<html><head><title>Bad request</title></head>\n"
    "<body><h1>Bad request</h1></body></html>\n";
constexpr char kNotAllowedPage[] =
    "<!DOCTYPE html>\n<html><head><title>Method not allowed</title></head>\n"
    "<body><h1>Method not allowed</h1><p>Only GET and HEAD.</p></body>"
    "</html>\n";

// Files up to this size are read whole; larger ones are sent in pieces.
constexpr off_t kWholeFileLimit = 256 * 1024;
constexpr std::size_t kPieceSize = 64 * 1024;
// A silent event stream sends a comment this often, so a closed tab is
// noticed and its thread freed.
constexpr std::chrono::seconds kHeartbeat{15};
// Connections the system holds for the server before it accepts them.
constexpr int kListenBacklog = 128;

// Owns a descriptor shared by a response and its content provider.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool ReadWhole(int fd, std::string* bytes) {
  char buffer[kPieceSize];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got == 0) return true;
    if (got < 0) return false;
    bytes->append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

// Blocks SIGPIPE in the calling thread for its lifetime and in every thread
// started meanwhile, which inherit the mask: the library writes to sockets
// without MSG_NOSIGNAL, and a browser that closes a connection early must
// give a failed write, not end the program.
class ScopedBlockSigpipe {
 public:
  ScopedBlockSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~ScopedBlockSigpipe() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The library's server with a longer listen backlog. The library listens
// with a backlog of 5: a browser or a test that opens more connections at
// once has the rest dropped, and they come again only after a second.
class ListeningServer : public httplib::Server {
 public:
  // Call after bind_to_port: a second listen() only changes the backlog.
  void WidenBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};

// A server that leaves the program's SIGPIPE handling as it was: the
// library's constructor ignores SIGPIPE for the whole process, which would
// change how the build's own output reacts to a closed pipe.
std::unique_ptr<ListeningServer> MakeServer() {
  struct sigaction old_action;
  sigaction(SIGPIPE, nullptr, &old_action);
  auto server = std::make_unique<ListeningServer>();
  sigaction(SIGPIPE, &old_action, nullptr);
  return server;
}

}  // namespace

PreviewServer::PreviewServer(ServerOptions options)
    : options_(std::move(options)) {}

PreviewServer::~PreviewServer() { Stop(); }

void PreviewServer::Start() {
  // Absolute, so that a later change of working folder changes nothing;
  // the folder need not exist yet: the first build may make it.
  root_ = std::filesystem::absolute(options_.folder).string();

  const Binding binding =
      FindFreePort(options_.hosts, options_.port, options_.ports_to_try,
                   options_.hosts_are_default);
  port_ = binding.port;
  options_.hosts = binding.hosts;

  std::string failure;
  for (const std::string& host : options_.hosts) {
    auto server = MakeServer();
    const std::size_t workers = options_.workers;
    const std::size_t waiting = options_.waiting;
    server->new_task_queue = [workers, waiting] {
      return new BoundedTaskQueue(workers, waiting);
    };
    server->set_socket_options(SetListenOptions);
    server->set_tcp_nodelay(true);
    // Idle connections end soon, so stopping never waits long for them.
    server->set_keep_alive_timeout(1);
    server->set_keep_alive_max_count(1000);
    server->set_read_timeout(5);
    server->set_write_timeout(5);
    server->set_payload_max_length(8 * 1024);
    server->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          Handle(request, response);
          return httplib::Server::HandlerResponse::Handled;
        });
    if (!server->bind_to_port(host, port_)) {
      failure = "cannot listen on " + host + " port " + std::to_string(port_);
      break;
    }
    server->WidenBacklog(kListenBacklog);
    servers_.push_back(std::move(server));
  }
  {
    ScopedBlockSigpipe block_sigpipe;
    for (const auto& server : servers_) {
      httplib::Server* listening = server.get();
      threads_.emplace_back([listening] { listening->listen_after_bind(); });
    }
  }
  // A server stops only once it runs: until then stop() would not close
  // its socket, and its thread would never end.
  for (const auto& server : servers_) {
    while (!server->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (!failure.empty()) {
    Stop();
    throw std::runtime_error(failure);
  }
}

void PreviewServer::Stop() {
  events_.Close();
  for (const auto& server : servers_) server->stop();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  servers_.clear();
}

std::string PreviewServer::Url() const {
  const std::string& host = options_.hosts.front();
  const bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port_) + "/";
}

void PreviewServer::Handle(const httplib::Request& request,
                           httplib::Response& response) {
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    // The body of the request is never read, so the connection cannot
    // carry another request.
    response.set_header("Connection", "close");
    response.set_content(kNotAllowedPage, "text/html");
    return;
  }
  if (request.path == kEventsPath) {
    ServeEvents(request, response);
    return;
  }
  const std::optional<std::string> file = FileForRequestPath(request.path);
  if (!file.has_value()) {
    response.status = 400;
    response.set_content(kBadRequestPage, "text/html");
    return;
  }
  ServeFile(request, response, *file);
}

void PreviewServer::ServeFile(const httplib::Request& request,
                              httplib::Response& response,
                              const std::string& file) {
  const int fd = OpenFileBeneath(root_, file);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    response.status = 404;
    // The page reloads itself once a build writes the file it wanted.
    response.set_content(WithReloadScript(kNotFoundPage), "text/html");
    return;
  }
  auto handle = std::make_shared<FileHandle>(fd);
  const std::string tag = EntityTag(info);
  response.set_header("ETag", tag);
  response.set_header("Last-Modified", FormatHttpDate(info.st_mtim.tv_sec));
  // The browser asks again on every load, so a rebuilt page always shows.
  response.set_header("Cache-Control", "no-cache");
  if (IsNotModified(request.get_header_value("If-None-Match"),
                    request.get_header_value("If-Modified-Since"), tag,
                    info.st_mtim.tv_sec)) {
    response.status = 304;
    return;
  }
  const std::string content_type(ContentTypeFor(file));
  if (IsHtml(content_type) || info.st_size <= kWholeFileLimit) {
    std::string bytes;
    if (!ReadWhole(fd, &bytes)) {
      response.status = 404;
      response.set_content(WithReloadScript(kNotFoundPage), "text/html");
      return;
    }
    response.status = 200;
    if (IsHtml(content_type)) bytes = WithReloadScript(bytes);
    response.set_content(std::move(bytes), content_type.c_str());
    return;
  }
  response.status = 200;
  response.set_content_provider(
      static_cast<std::size_t>(info.st_size), content_type,
      [handle](std::size_t offset, std::size_t length,
               httplib::DataSink& sink) {
        char buffer[kPieceSize];
        const ssize_t got =
            ::pread(handle->fd(), buffer, std::min(length, sizeof buffer),
                    static_cast<off_t>(offset));
        // A file that shrank meanwhile cannot fill its announced length.
        if (got <= 0) return false;
        return sink.write(buffer, static_cast<std::size_t>(got));
      });
}

void PreviewServer::ServeEvents(const httplib::Request& request,
                                httplib::Response& response) {
  response.set_header("Cache-Control", "no-cache");
  if (request.method == "HEAD") {
    response.status = 200;
    response.set_header("Content-Type", "text/event-stream");
    return;
  }
  if (streams_.fetch_add(1) >= options_.workers / 2) {
    --streams_;
    response.status = 503;
    response.set_content("Too many event streams\n", "text/plain");
    return;
  }
  std::string first;
  auto cursor = std::make_shared<BuildEvents::Cursor>(events_.Open(&first));
  // Reconnect quickly when the server comes back after a restart.
  auto pending = std::make_shared<std::string>("retry: 1000\n\n" + first);
  response.status = 200;
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, cursor, pending](std::size_t, httplib::DataSink& sink) {
        if (!pending->empty()) {
          const std::string event = std::move(*pending);
          pending->clear();
          return sink.write(event.data(), event.size());
        }
        bool closed = false;
        std::string event = events_.Wait(
            cursor.get(),
            std::chrono::duration_cast<std::chrono::milliseconds>(kHeartbeat),
            &closed);
        if (closed) {
          sink.done();
          return true;
        }
        if (event.empty()) event = ":\n\n";
        return sink.write(event.data(), event.size());
      },
      [this](bool) { --streams_; });
}

}  // namespace preview
