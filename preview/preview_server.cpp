#include "preview/preview_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "preview/allowed_hosts.h"
#include "preview/bounded_task_queue.h"
#include "preview/byte_ranges.h"
#include "preview/conditional.h"
#include "preview/content_type.h"
#include "preview/free_port.h"
#include "preview/http_connection.h"
#include "preview/live_reload.h"
#include "preview/open_beneath.h"
#include "preview/request_path.h"

namespace preview {

namespace {

constexpr char kNotFoundPage[] =
    "<!DOCTYPE html>\n<html><head><title>Not found</title></head>\n"
    "<body><h1>Not found</h1><p>output/ holds no such file.</p></body>"
    "</html>\n";
constexpr char kForbiddenPage[] =
    "<!DOCTYPE html>\n<html><head><title>Forbidden</title></head>\n"
    "<body><h1>Forbidden</h1><p>The file in output/ cannot be read: its "
    "permissions refuse it.</p></body></html>\n";
constexpr char kBusyPage[] =
    "<!DOCTYPE html>\n<html><head><title>Busy</title></head>\n"
    "<body><h1>Busy</h1><p>The preview has too many files open; ask again "
    "in a moment.</p></body></html>\n";
constexpr char kUnreadablePage[] =
    "<!DOCTYPE html>\n<html><head><title>Cannot read</title></head>\n"
    "<body><h1>Cannot read</h1><p>The file in output/ could not be read."
    "</p></body></html>\n";
constexpr char kBadRequestPage[] =
    "<!DOCTYPE html>\n<html><head><title>Bad request</title></head>\n"
    "<body><h1>Bad request</h1></body></html>\n";
constexpr char kNotAllowedPage[] =
    "<!DOCTYPE html>\n<html><head><title>Method not allowed</title></head>\n"
    "<body><h1>Method not allowed</h1><p>Only GET and HEAD.</p></body>"
    "</html>\n";

// Files up to this size are read whole; larger ones are sent in pieces.
constexpr off_t kWholeFileLimit = 256 * 1024;
// A page larger than this goes from the disk in pieces, as a large file
// does, without the script (so a build does not reload it): holding a
// page in memory to add the script costs its size for every request.
constexpr off_t kScriptedPageLimit = 8 * 1024 * 1024;
constexpr std::size_t kPieceSize = 64 * 1024;
// A silent event stream sends a comment this often, for proxies and
// clients that end a silent connection.
constexpr std::chrono::seconds kHeartbeat{15};
// How often a waiting event stream looks whether its page was left, so
// that its thread and its place among the streams are freed at once.
constexpr std::chrono::milliseconds kStreamCheck{250};
// What an event stream past the limit gets: a stream that ends at once,
// which the browser opens again after the retry time (a refusal such as a
// 503 would end its reloads for good).
constexpr char kBusyStream[] =
    ": the preview has as many event streams as it serves; try again\n"
    "retry: 2000\n\n";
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

// "\"1-2-3.4\"" as "\"1-2-3.4-s5f3a\"": the file's tag and the script's.
std::string WithScriptVersion(const std::string& tag) {
  static const std::string version = [] {
    char text[24];
    std::snprintf(text, sizeof text, "-s%zx",
                  std::hash<std::string_view>()(ReloadScript()) & 0xFFFFFF);
    return std::string(text);
  }();
  return tag.substr(0, tag.size() - 1) + version + "\"";
}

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

// The bytes a file is served as: in memory, or read from the file.
struct ServedBytes {
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<FileHandle> file;

  // Sends up to `length` bytes from `offset`, one piece at most; false when
  // they cannot be read (a file that shrank meanwhile cannot fill the
  // length announced) or sent.
  bool Send(httplib::DataSink& sink, std::uint64_t offset,
            std::size_t length) const {
    if (bytes) {
      return offset < bytes->size() &&
             sink.write(bytes->data() + offset,
                        std::min<std::size_t>(length, bytes->size() - offset));
    }
    char buffer[kPieceSize];
    const ssize_t got =
        ::pread(file->fd(), buffer, std::min(length, sizeof buffer),
                static_cast<off_t>(offset));
    if (got <= 0) return false;
    return sink.write(buffer, static_cast<std::size_t>(got));
  }

  // Makes `length` bytes from `first` the answer's body, sent piece by piece.
  void Provide(httplib::Response& response, std::uint64_t first,
               std::uint64_t length, const std::string& content_type) const {
    response.set_content_provider(
        static_cast<std::size_t>(length), content_type,
        [served = *this, first](std::size_t offset, std::size_t wanted,
                                httplib::DataSink& sink) {
          return served.Send(sink, first + offset,
                             std::min(wanted, kPieceSize));
        });
  }
};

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

// A server that leaves the program's SIGPIPE handling as it was: the
// library's constructor ignores SIGPIPE for the whole process, which would
// change how the build's own output reacts to a closed pipe.
std::unique_ptr<ConnectionServer> MakeServer(ConnectionServer::Limits limits) {
  struct sigaction old_action;
  sigaction(SIGPIPE, nullptr, &old_action);
  auto server = std::make_unique<ConnectionServer>(limits, nullptr);
  sigaction(SIGPIPE, &old_action, nullptr);
  return server;
}

// The address that reaches a server listening on `host`, for a URL: the
// loopback one for every-address hosts.
std::string UrlHost(const std::string& host) {
  if (host == "0.0.0.0") return "127.0.0.1";
  if (host == "::") return "[::1]";
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A boundary for a multipart answer that no file is likely to hold.
std::string NewBoundary() {
  std::random_device random;
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(random()) << 32) ^ random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(bits));
  return std::string("tarnwell-") + text;
}

}  // namespace

FailedOpen AnswerFailedOpen(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return {403, kForbiddenPage};
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EAGAIN:
      return {503, kBusyPage};
    case EIO:
      return {500, kUnreadablePage};
    default:  // missing, not a file, outside output/
      return {404, kNotFoundPage};
  }
}

PreviewServer::PreviewServer(ServerOptions options)
    : options_(std::move(options)) {}

PreviewServer::~PreviewServer() { Stop(); }

bool PreviewServer::BindServers(int& bind_error, std::string& failure) {
  ConnectionServer::Limits limits;
  limits.request_time = options_.request_time;
  for (const std::string& host : options_.hosts) {
    auto server = MakeServer(limits);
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
    // A browser takes every answer for the type it says, never for what
    // its bytes look like.
    server->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    server->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          Handle(request, response);
          return httplib::Server::HandlerResponse::Handled;
        });
    errno = 0;
    if (!server->bind_to_port(host, port_)) {
      bind_error = errno;
      failure = "cannot listen on " + host + " port " + std::to_string(port_) +
                (bind_error != 0 ? ": " + std::string(std::strerror(bind_error))
                                 : std::string());
      return false;
    }
    server->WidenBacklog(kListenBacklog);
    servers_.push_back(std::move(server));
  }
  return true;
}

void PreviewServer::Start() {
  // Absolute, so that a later change of working folder changes nothing;
  // the folder need not exist yet: the first build may make it.
  root_ = std::filesystem::absolute(options_.folder).string();

  // The port found free may be taken before the server binds it, by
  // another program that probed it as well: then the next one is tried.
  std::string failure;
  int first_port = options_.port;
  const std::vector<std::string> hosts = options_.hosts;
  for (int attempt = 0;; ++attempt) {
    const Binding binding = FindFreePort(
        hosts, first_port, options_.ports_to_try, options_.hosts_are_default);
    port_ = binding.port;
    options_.hosts = binding.hosts;
    if (options_.port_found) options_.port_found(port_);
    int bind_error = 0;
    if (BindServers(bind_error, failure)) break;
    for (const auto& server : servers_) server->ReleasePort();
    servers_.clear();
    constexpr int kAttempts = 8;
    if (bind_error != EADDRINUSE || attempt + 1 == kAttempts) break;
    failure.clear();
    if (first_port != 0) first_port = port_ + 1;
  }
  allowed_hosts_ =
      std::make_unique<AllowedHosts>(options_.hosts, options_.allowed_hosts);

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
  return "http://" + UrlHost(options_.hosts.front()) + ":" +
         std::to_string(port_) + "/";
}

void PreviewServer::Handle(const httplib::Request& request,
                           httplib::Response& response) {
  // Asked for by another name: a page of another site may be reading the
  // preview through a name it points at this machine. Answered with
  // nothing, whatever was asked; a request without one Host, which HTTP
  // requires, as a bad request.
  const bool one_host = request.get_header_value_count("Host") == 1;
  if (!one_host || !allowed_hosts_->Allows(request.get_header_value("Host"))) {
    response.status = one_host ? 421 : 400;
    response.set_header("Connection", "close");
    CloseAfterThisAnswer();
    return;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    // The body of the request is never read, so the connection cannot
    // carry another request.
    response.set_header("Connection", "close");
    CloseAfterThisAnswer();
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
  // Files such as .git/ or .env that the build did not write and that a
  // site never links to.
  if (IsHiddenFile(*file)) {
    response.status = 404;
    response.set_content(WithReloadScript(kNotFoundPage), "text/html");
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
    const int error = errno;
    if (fd >= 0) ::close(fd);
    const FailedOpen answer = AnswerFailedOpen(error);
    response.status = answer.status;
    if (answer.status == 503) response.set_header("Retry-After", "1");
    // The page reloads itself once a build writes the file it wanted.
    response.set_content(WithReloadScript(answer.page), "text/html");
    return;
  }
  auto handle = std::make_shared<FileHandle>(fd);
  const std::string content_type(ContentTypeFor(file));
  // An HTML page is served with the script, so it is read whole, as are
  // small files; larger ones go from the disk in pieces.
  const bool scripted =
      IsHtml(content_type) && info.st_size <= kScriptedPageLimit;
  // A page's tag tells the script it carries too, so a newer script is
  // fetched when the browser revalidates an unchanged page.
  const std::string tag =
      scripted ? WithScriptVersion(EntityTag(info)) : EntityTag(info);
  const std::string modified = FormatHttpDate(info.st_mtim.tv_sec);
  response.set_header("ETag", tag);
  response.set_header("Last-Modified", modified);
  // The browser asks again on every load, so a rebuilt page always shows.
  response.set_header("Cache-Control", "no-cache");
  response.set_header("Accept-Ranges", "bytes");
  if (IsNotModified(request.get_header_value("If-None-Match"),
                    request.get_header_value("If-Modified-Since"), tag,
                    info.st_mtim.tv_sec)) {
    response.status = 304;
    return;
  }
  const bool whole_in_memory = scripted || info.st_size <= kWholeFileLimit;
  std::string bytes;
  if (whole_in_memory) {
    bytes.reserve(static_cast<std::size_t>(info.st_size) +
                  (scripted ? ReloadScript().size() : 0));
    if (!ReadWhole(fd, &bytes)) {
      response.status = 500;
      response.set_content(WithReloadScript(kUnreadablePage), "text/html");
      return;
    }
    if (scripted) AddReloadScript(bytes);
  }
  const std::uint64_t size =
      whole_in_memory ? bytes.size() : static_cast<std::uint64_t>(info.st_size);
  // Parts are sent only of the version the client holds the rest of.
  const std::string if_range = request.get_header_value("If-Range");
  const RangeAnswer ranges =
      if_range.empty() || if_range == tag || if_range == modified
          ? AnswerRange(request.get_header_value("Range"), size)
          : RangeAnswer();
  if (ranges.kind == RangeAnswer::Kind::kWhole && whole_in_memory) {
    response.status = 200;
    response.set_content(std::move(bytes), content_type.c_str());
    return;
  }
  ServedBytes served;
  if (whole_in_memory) {
    served.bytes = std::make_shared<const std::string>(std::move(bytes));
  } else {
    served.file = handle;
  }
  switch (ranges.kind) {
    case RangeAnswer::Kind::kWhole:
      response.status = 200;
      served.Provide(response, 0, size, content_type);
      return;
    case RangeAnswer::Kind::kUnsatisfiable:
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    case RangeAnswer::Kind::kPartial:
      break;
  }
  response.status = 206;
  if (ranges.ranges.size() == 1) {
    const ByteRange& range = ranges.ranges.front();
    response.set_header("Content-Range", ContentRange(range, size));
    served.Provide(response, range.first, range.last - range.first + 1,
                   content_type);
    return;
  }
  const std::string boundary = NewBoundary();
  auto pieces = std::make_shared<const std::vector<BodyPiece>>(
      MultipartPieces(ranges.ranges, size, content_type, boundary));
  response.set_content_provider(
      static_cast<std::size_t>(BodyLength(*pieces)),
      "multipart/byteranges; boundary=" + boundary,
      [served, pieces](std::size_t offset, std::size_t length,
                       httplib::DataSink& sink) {
        std::uint64_t start = 0;
        for (const BodyPiece& piece : *pieces) {
          const std::uint64_t piece_length =
              piece.text.empty() ? piece.length : piece.text.size();
          if (offset >= start + piece_length) {
            start += piece_length;
            continue;
          }
          const std::uint64_t within = offset - start;
          const std::size_t count = static_cast<std::size_t>(
              std::min<std::uint64_t>(length, piece_length - within));
          if (!piece.text.empty()) {
            return sink.write(piece.text.data() + within, count);
          }
          return served.Send(sink, piece.offset + within, count);
        }
        return false;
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
    response.status = 200;
    response.set_content(kBusyStream, "text/event-stream");
    return;
  }
  std::string first;
  auto cursor = std::make_shared<BuildEvents::Cursor>(events_.Open(&first));
  // Reconnect quickly when the server comes back after a restart.
  auto pending = std::make_shared<std::string>("retry: 1000\n\n" + first);
  response.status = 200;
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, cursor, pending, socket = CurrentConnectionSocket()](
          std::size_t, httplib::DataSink& sink) {
        if (!pending->empty()) {
          const std::string event = std::move(*pending);
          pending->clear();
          return sink.write(event.data(), event.size());
        }
        const auto heartbeat = std::chrono::steady_clock::now() + kHeartbeat;
        while (std::chrono::steady_clock::now() < heartbeat) {
          bool closed = false;
          const std::string event =
              events_.Wait(cursor.get(), kStreamCheck, &closed);
          if (closed) {
            sink.done();
            return true;
          }
          if (!event.empty()) return sink.write(event.data(), event.size());
          if (PeerHasClosed(socket)) return false;
        }
        return sink.write(":\n\n", 3);
      },
      [this](bool) { --streams_; });
}

}  // namespace preview
