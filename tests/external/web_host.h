#ifndef TARNWELL_TESTS_EXTERNAL_WEB_HOST_H_
#define TARNWELL_TESTS_EXTERNAL_WEB_HOST_H_

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace external {

// A web host on 127.0.0.1 for the tests (cpp-httplib), over TLS when given
// a certificate: it counts the requests of each path, the most it answered
// at once, and when each began.
class WebHost {
 public:
  using Handler =
      std::function<void(const httplib::Request&, httplib::Response&)>;

  WebHost();  // plain HTTP
  WebHost(const std::string& certificate, const std::string& key);
  ~WebHost();

  // Answers GET and HEAD of `path`.
  void Route(const std::string& path, Handler handler);
  void Start();

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  int Requests(const std::string& path);
  int TotalRequests();
  int MostAtOnce() const { return most_at_once_; }
  std::vector<std::chrono::steady_clock::time_point> Starts();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
  std::vector<std::chrono::steady_clock::time_point> starts_;
  std::atomic<int> at_once_{0};
  std::atomic<int> most_at_once_{0};
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
int ClosedPort();

}  // namespace external

#endif  // TARNWELL_TESTS_EXTERNAL_WEB_HOST_H_
