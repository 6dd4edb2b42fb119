// Request rate of the preview server: rounds of 1,000 GET requests for a
// 4 KB page from 50 concurrent keep-alive connections on the loopback, each
// round paired with the same load on a floor server (the same library with
// the same threads and backlog, answering the served bytes from memory: no
// file, no script to insert), interleaved.
// Also reports rounds with a new connection per request.
//
//   build/bench/serve_bench [rounds]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "preview/live_reload.h"
#include "preview/preview_server.h"

namespace {

constexpr int kConnections = 50;
constexpr int kRequests = 1000;

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends one request and reads one whole response; true if it was a 200
// with `length` bytes of body.
bool Exchange(int fd, const std::string& request, std::size_t length,
              std::string& buffer) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return false;
  }
  buffer.clear();
  std::size_t header_end = std::string::npos;
  std::size_t body_length = 0;
  char chunk[16384];
  while (true) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    if (header_end == std::string::npos) {
      header_end = buffer.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      const std::size_t at = buffer.find("Content-Length: ");
      if (at == std::string::npos || at > header_end) return false;
      body_length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
    }
    if (buffer.size() >= header_end + 4 + body_length) break;
  }
  return buffer.compare(0, 12, "HTTP/1.1 200") == 0 && body_length == length;
}

struct Round {
  double rate = 0;
  int errors = 0;
};

// kRequests requests spread over kConnections connections at once.
Round Load(int port, const std::string& path, std::size_t length,
           bool keep_alive) {
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
      (keep_alive ? "" : "Connection: close\r\n") + "\r\n";
  std::atomic<int> errors{0};
  std::vector<std::thread> clients;
  const auto start = std::chrono::steady_clock::now();
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&] {
      std::string buffer;
      int fd = keep_alive ? Connect(port) : -1;
      for (int i = 0; i < kRequests / kConnections; ++i) {
        if (!keep_alive) fd = Connect(port);
        if (fd < 0 || !Exchange(fd, request, length, buffer)) {
          ++errors;
          if (fd >= 0) ::close(fd);
          fd = Connect(port);
          continue;
        }
        if (!keep_alive) {
          ::close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) ::close(fd);
    });
  }
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  return {kRequests / seconds, errors.load()};
}

// The floor's server: the library's, with the preview's listen backlog and
// thread count, so that only the serving differs.
class FloorServer : public httplib::Server {
 public:
  FloorServer() {
    new_task_queue = [] { return new httplib::ThreadPool(32); };
  }
  void WidenBacklog() { ::listen(svr_sock_, 128); }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  char folder[] = "/tmp/tarnwell-serve-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string output = std::string(folder) + "/output";
  ::mkdir(output.c_str(), 0755);
  std::string page =
      "<!DOCTYPE html>\n<html><head><title>Page</title></head>\n<body>\n";
  while (page.size() < 4096 - 16) page += "<p>Some text.</p>\n";
  page += "</body></html>\n";
  page.resize(4096, '\n');
  std::ofstream(output + "/page.html", std::ios::binary) << page;
  const std::size_t served = preview::WithReloadScript(page).size();

  preview::ServerOptions options;
  options.folder = output;
  options.hosts = {"127.0.0.1"};
  options.hosts_are_default = false;
  options.port = 0;
  preview::PreviewServer server(options);
  server.Start();

  // The floor: the same library answering the served bytes from memory.
  FloorServer floor;
  const std::string floor_body = preview::WithReloadScript(page);
  floor.Get("/page.html", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(floor_body, "text/html");
  });
  floor.set_keep_alive_max_count(1000);
  floor.set_tcp_nodelay(true);
  const int floor_port = floor.bind_to_any_port("127.0.0.1");
  floor.WidenBacklog();
  std::thread floor_thread([&] { floor.listen_after_bind(); });

  for (bool keep_alive : {true, false}) {
    std::vector<double> preview_rates, floor_rates, ratios;
    int errors = 0, floor_errors = 0;
    for (int r = 0; r < rounds; ++r) {
      const Round p = Load(server.port(), "/page.html", served, keep_alive);
      const Round f = Load(floor_port, "/page.html", served, keep_alive);
      preview_rates.push_back(p.rate);
      floor_rates.push_back(f.rate);
      ratios.push_back(p.rate / f.rate);
      errors += p.errors;
      floor_errors += f.errors;
    }
    std::printf(
        "%s: %d rounds of %d requests (4 KB page, %zu bytes served), "
        "%d connections\n"
        "  preview: median %.0f req/s (min %.0f, max %.0f), %d errors\n"
        "  floor:   median %.0f req/s, %d errors; preview/floor median %.2f\n",
        keep_alive ? "keep-alive" : "new connection per request", rounds,
        kRequests, served, kConnections, Median(preview_rates),
        *std::min_element(preview_rates.begin(), preview_rates.end()),
        *std::max_element(preview_rates.begin(), preview_rates.end()), errors,
        Median(floor_rates), floor_errors, Median(ratios));
  }
  server.Stop();
  floor.stop();
  floor_thread.join();
  std::filesystem::remove_all(folder);
  return 0;
}
