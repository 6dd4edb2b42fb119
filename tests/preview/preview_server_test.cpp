// The preview server in this process, on a port the system picks, spoken to
// with a plain HTTP client and with raw bytes where a client would tidy
// the request.

#include "preview/preview_server.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "preview/free_port.h"
#include "preview/live_reload.h"
#include "tests/preview/raw_http.h"
#include "tests/support/temp_dir.h"

namespace preview {
namespace {

constexpr char kPage[] =
    "<html><head><title>A</title></head>\r\n<body><p>a</p></body></html>\r\n";

// The body as served, with the reload script taken out again.
std::string WithoutScript(std::string body) {
  const std::size_t at = body.find(ReloadScript());
  if (at != std::string::npos) body.erase(at, ReloadScript().size());
  return body;
}

// Reads an event stream on a thread of its own and lets the test wait for
// a text to arrive in it.
class StreamReader {
 public:
  explicit StreamReader(int port) : client_("127.0.0.1", port) {
    thread_ = std::thread([this] {
      client_.Get(std::string(kEventsPath),
                  [this](const char* data, std::size_t length) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    text_.append(data, length);
                    arrived_.notify_all();
                    return true;
                  });
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      arrived_.notify_all();
    });
  }
  ~StreamReader() {
    client_.stop();
    thread_.join();
  }

  // Waits until `text` has arrived; gives up (false) after ten seconds so
  // that a broken stream fails the test instead of hanging it.
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
      return text_.find(text) != std::string::npos;
    });
  }
  bool WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return ended_; });
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  httplib::Client client_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string text_;
  bool ended_ = false;
  std::thread thread_;
};

class PreviewServerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("data.txt", "secret register");
    dir_.Write("output/index.html", "<html><body>index</body></html>");
    dir_.Write("output/a.html", kPage);
    dir_.Write("output/css/site.css", "p { color: red }");
    big_.assign(300 * 1024, 'x');
    for (std::size_t i = 0; i < big_.size(); i += 1000) big_[i] = char(i);
    dir_.Write("output/big.bin", big_);
    ASSERT_EQ(0, ::symlink("../data.txt",
                           (dir_.path() + "output/out.txt").c_str()));
    Start(ServerOptions());
  }

  void Start(ServerOptions options) {
    options.folder = dir_.path() + "output";
    options.port = 0;
    server_ = std::make_unique<PreviewServer>(options);
    server_->Start();
  }

  httplib::Client Client() { return httplib::Client("127.0.0.1", port()); }
  int port() const { return server_->port(); }

  site::TempDir dir_;
  std::string big_;
  std::unique_ptr<PreviewServer> server_;
};

TEST_F(PreviewServerTest, ServesTheFilesWithTheScriptInHtmlOnly) {
  struct Case {
    const char* path;
    int status;
    const char* type;
    std::string bytes;  // the body, the reload script taken out
    bool script;
  } cases[] = {
      {"/", 200, "text/html", "<html><body>index</body></html>", true},
      {"/a.html", 200, "text/html", kPage, true},
      {"/a.html?v=2", 200, "text/html", kPage, true},
      {"/css/site.css", 200, "text/css", "p { color: red }", false},
      {"/big.bin", 200, "application/octet-stream", big_, false},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result result = client.Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(c.status, result->status);
    EXPECT_EQ(c.type, result->get_header_value("Content-Type"));
    EXPECT_EQ(c.script,
              result->body.find(ReloadScript()) != std::string::npos);
    EXPECT_EQ(c.bytes, WithoutScript(result->body));
  }
  EXPECT_EQ(kPage, dir_.Read("output/a.html")) << "the file stays as it was";
}

TEST_F(PreviewServerTest, AnswersWhatItDoesNotServeWithAShortPage) {
  struct Case {
    const char* path;
    int status;
  } cases[] = {
      {"/missing.html", 404},
      {"/css", 404},
      {"/css/", 404},  // a folder without an index: never a listing
      {"/../data.txt", 400},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result result = client.Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(c.status, result->status);
    EXPECT_EQ("text/html", result->get_header_value("Content-Type"));
    EXPECT_LT(result->body.size(), 2000u);
    EXPECT_EQ(std::string::npos, result->body.find("site.css"));
  }
}

TEST_F(PreviewServerTest, HeadSendsTheHeadersOfGetWithoutTheBody) {
  httplib::Client client = Client();
  for (const char* path : {"/a.html", "/big.bin", "/missing.html"}) {
    SCOPED_TRACE(path);
    const httplib::Result get = client.Get(path);
    const httplib::Result head = client.Head(path);
    ASSERT_TRUE(get);
    ASSERT_TRUE(head);
    EXPECT_EQ(get->status, head->status);
    EXPECT_EQ(std::to_string(get->body.size()),
              head->get_header_value("Content-Length"));
    EXPECT_EQ(get->get_header_value("ETag"), head->get_header_value("ETag"));
    EXPECT_EQ("", head->body);
  }
}

TEST_F(PreviewServerTest, AnUnchangedFileCostsNoTransfer) {
  httplib::Client client = Client();
  const httplib::Result first = client.Get("/a.html");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  const std::string date = first->get_header_value("Last-Modified");
  ASSERT_FALSE(tag.empty());
  ASSERT_FALSE(date.empty());
  EXPECT_EQ("no-cache", first->get_header_value("Cache-Control"));

  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"same tag", {{"If-None-Match", tag}}, 304},
      {"same date", {{"If-Modified-Since", date}}, 304},
      {"other tag", {{"If-None-Match", "\"other\""}}, 200},
      {"older date",
       {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}},
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const httplib::Result result = client.Get("/a.html", c.headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(c.status, result->status);
    if (c.status == 304) {
      EXPECT_EQ("", result->body);
    }
  }

  dir_.Write("output/a.html", std::string(kPage) + "<!-- rebuilt -->");
  const httplib::Result rebuilt =
      client.Get("/a.html", {{"If-None-Match", tag}});
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(200, rebuilt->status);
  EXPECT_NE(tag, rebuilt->get_header_value("ETag"));
}

TEST_F(PreviewServerTest, NeverServesAFileOutsideTheFolder) {
  const std::string absolute = dir_.path() + "data.txt";
  struct Case {
    const char* name;
    std::string target;
  } cases[] = {
      {"parent segment", "/../data.txt"},
      {"encoded parent segment", "/%2e%2e/data.txt"},
      {"encoded in capitals", "/%2E%2E/data.txt"},
      {"encoded slash", "/..%2fdata.txt"},
      {"deeper parent segments", "/css/%2e%2e/%2e%2e/data.txt"},
      {"absolute path", "/" + absolute},
      {"absolute path without the leading slash", absolute.substr(1)},
      {"absolute URL", "http://127.0.0.1" + absolute},
      {"symlink out of the folder", "/out.txt"},
      {"NUL byte", "/a.html%00/../../data.txt"},
      {"double encoding", "/%252e%252e/data.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string response = RawExchange(port(), RawGet(c.target));
    const int status = StatusOf(response);
    EXPECT_TRUE(status == 400 || status == 404) << response;
    EXPECT_EQ(std::string::npos, response.find("secret")) << response;
  }
}

TEST_F(PreviewServerTest, RefusesOtherMethodsAndOverlongRequests) {
  const std::string long_target = "/" + std::string(9000, 'a');
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"POST",
       "POST /a.html HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\nbody",
       405},
      {"DELETE", "DELETE /a.html HTTP/1.1\r\nHost: h\r\n\r\n", 405},
      {"unknown method", "BREW /a.html HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"request line too long", RawGet(long_target), 414},
      {"header too long",
       "GET /a.html HTTP/1.1\r\nHost: h\r\nX-Long: " + std::string(9000, 'a') +
           "\r\nConnection: close\r\n\r\n",
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string response = RawExchange(port(), c.request);
    EXPECT_EQ(c.status, StatusOf(response)) << response.substr(0, 200);
    EXPECT_EQ(std::string::npos, response.find("<p>a</p>"));
  }
  const std::string refused =
      RawExchange(port(), "PUT /a.html HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_NE(std::string::npos, refused.find("Allow: GET, HEAD\r\n"));
}

TEST_F(PreviewServerTest, EventStreamTellsEachBuildsOutcome) {
  StreamReader stream(port());
  ASSERT_TRUE(stream.WaitFor("retry: "));
  server_->events().PublishCompleted();
  EXPECT_TRUE(stream.WaitFor("event: reload\ndata: \n\n"));
  server_->events().PublishFailed("File not found: ./input/News/a.html");
  EXPECT_TRUE(stream.WaitFor(
      "event: build-error\ndata: File not found: ./input/News/a.html\n\n"));

  // A page loaded while the error stands shows it at once.
  StreamReader later(port());
  EXPECT_TRUE(later.WaitFor("event: build-error\ndata: File not found"));

  server_->Stop();
  EXPECT_TRUE(stream.WaitForEnd());
  EXPECT_TRUE(later.WaitForEnd());
}

TEST_F(PreviewServerTest, EventStreamsTakeAtMostHalfTheThreads) {
  ServerOptions options;
  options.workers = 2;
  Start(options);
  StreamReader stream(port());
  ASSERT_TRUE(stream.WaitFor("retry: "));
  const httplib::Result second = Client().Get(std::string(kEventsPath));
  ASSERT_TRUE(second);
  EXPECT_EQ(503, second->status);
  const httplib::Result page = Client().Get("/a.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
}

TEST(FindFreePortTest, MovesPastATakenPortAndLeavesOutMissingAddresses) {
  // A port taken by another listener.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&address),
                      sizeof address));
  ASSERT_EQ(0, ::listen(taken, 1));
  socklen_t size = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);

  const Binding next = FindFreePort({"127.0.0.1"}, port, 20, false);
  EXPECT_GT(next.port, port);
  EXPECT_THROW(FindFreePort({"127.0.0.1"}, port, 1, false), std::runtime_error);

  // 192.0.2.1 is a documentation address that no machine has as its own.
  const Binding dropped =
      FindFreePort({"127.0.0.1", "192.0.2.1"}, 0, 5, true);
  EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, dropped.hosts);
  try {
    FindFreePort({"192.0.2.1"}, 0, 5, false);
    ADD_FAILURE() << "an address the machine lacks was bound";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ("cannot listen on 192.0.2.1: Cannot assign requested address",
              std::string(error.what()));
  }
  ::close(taken);
}

}  // namespace
}  // namespace preview
