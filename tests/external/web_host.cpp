/*
 * Runs an HTTP or HTTPS server on a thread of its own and records the requests it gets. Handlers
 * run on pool threads while the test reads the figures, so a mutex guards the counts and start
 * times, and atomics hold the concurrency figures. Url is of use only after Start, which binds the
 * port.
 */
#include "tests/external/web_host.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace external {

WebHost::WebHost() : server_(std::make_unique<httplib::Server>()) {}

WebHost::WebHost(const std::string& certificate, const std::string& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(),
                                                   key.c_str())),
      tls_(true) {}

WebHost::~WebHost() {
  // stop() makes the listening call return; destroying the thread without joining it would end the
  // process.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void WebHost::Route(const std::string& path, Handler handler) {
  server_->Get(path, [this, path, handler](const httplib::Request& request,
                                           httplib::Response& response) {
    const int now = ++at_once_;
    int most = most_at_once_.load();
    // A failed exchange reloads `most`, so the loop ends once another thread has stored a peak at
    // least as high.
    while (now > most && !most_at_once_.compare_exchange_weak(most, now)) {
    }
    {
      std::lock_guard lock(mutex_);
      ++requests_[path];
      starts_.push_back(std::chrono::steady_clock::now());
    }
    // The lock is released by now, so a slow handler does not block the counting of other
    // requests.
    handler(request, response);
    --at_once_;
  });
}

void WebHost::Start() {
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string WebHost::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_) + path;
}

int WebHost::Requests(const std::string& path) {
  std::lock_guard lock(mutex_);
  return requests_[path];
}

int WebHost::TotalRequests() {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [path, count] : requests_) total += count;
  return total;
}

std::vector<std::chrono::steady_clock::time_point> WebHost::Starts() {
  std::lock_guard lock(mutex_);
  return starts_;
}

int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname reads back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace external
