// The preview server in this process, on a port the system picks, spoken to
// with a plain HTTP client and with raw bytes where a client would tidy
// the request.

#include "preview/preview_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "preview/conditional.h"
#include "preview/free_port.h"
#include "preview/live_reload.h"
#include "tests/preview/raw_http.h"
#include "tests/support/temp_dir.h"

namespace preview {
namespace {

// Has CR LF line ends and text on both sides of the place where the script goes, so a page changed
// anywhere else would not compare equal.
constexpr char kPage[] =
    "<html><head><title>A</title></head>\r\n<body><p>a</p></body></html>\r\n";

// The body as served, with the reload script taken out again.
std::string WithoutScript(std::string body) {
  // Takes out one script only: a page that carried it twice would still differ from the expected
  // bytes.
  const std::size_t at = body.find(ReloadScript());
  if (at != std::string::npos) body.erase(at, ReloadScript().size());
  return body;
}

// Reads an event stream on a thread of its own and lets the test wait for
// a text to arrive in it.
class StreamReader {
 public:
  // The thread starts in the constructor's body, when all members have been built, because it uses
  // the client, the mutex and the text right away.
  explicit StreamReader(int port) : client_("127.0.0.1", port) {
    thread_ = std::thread([this] {
      // Get returns only when the stream is over, for whatever reason, and calls the function
      // below for each chunk until then. Returning true asks for more.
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
  // stop() breaks off a Get that is still reading; without it the join would last as long as the
  // server keeps the stream open. The join must come before the members the thread uses are
  // destroyed.
  ~StreamReader() {
    client_.stop();
    thread_.join();
  }

  // Waits until `text` has arrived; gives up (false) after ten seconds so
  // that a broken stream fails the test instead of hanging it.
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Searches all the text so far, so it also finds a text that came before the call or that was
    // split over two chunks. A second wait for an event already seen would thus succeed at once.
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

// The body of a raw response: what follows its blank line.
std::string BodyOf(const std::string& response) {
  const std::size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? "" : response.substr(at + 4);
}

// A header's value in a raw response, "" when it has none.
std::string HeaderOf(const std::string& response, const std::string& name) {
  // The line end in front keeps a name from matching the tail of a longer one. Letter case must
  // match the way the server writes the header.
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = response.find(key);
  // A match behind the blank line lies in the body, where a multipart answer has header lines of
  // its own.
  if (at == std::string::npos || at > response.find("\r\n\r\n")) return "";
  const std::size_t start = at + key.size();
  return response.substr(start, response.find("\r\n", start) - start);
}

// Each test starts with a folder of its own and a running server with default options. A test that
// needs other options calls Start again, which replaces that server. data.txt lies beside output/
// and is reachable through the link out.txt, so its text in a response means that something
// outside the folder was served.
class PreviewServerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("data.txt", "secret register");
    dir_.Write("output/index.html", "<html><body>index</body></html>");
    dir_.Write("output/a.html", kPage);
    dir_.Write("output/css/site.css", "p { color: red }");
    big_.assign(300 * 1024, 'x');
    // Marks every thousandth of the 307200 bytes with the low eight bits of its offset: offset
    // 1000 gets 1000 - 3 * 256 = 232. Without marks, bytes taken from a wrong offset would look
    // the same as the right ones. Offset 0 gets a NUL, so the file also checks that bodies are not
    // handled as C strings.
    for (std::size_t i = 0; i < big_.size(); i += 1000) big_[i] = char(i);
    dir_.Write("output/big.bin", big_);
    ASSERT_EQ(0, ::symlink("../data.txt",
                           (dir_.path() + "output/out.txt").c_str()));
    Start(ServerOptions());
  }

  // Overrides the folder and the port whatever the options say; port 0 lets the system pick a free
  // one, so tests running side by side do not collide. The assignment destroys the server held
  // before, and only then does the new one start. Ask port() again afterwards, since it changes
  // with the server.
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
  // Declared last, so it is destroyed first, while the folder it serves still exists.
  std::unique_ptr<PreviewServer> server_;
};

TEST_F(PreviewServerTest, ServesTheFilesWithTheScriptInHtmlOnly) {
  // 9 << 20 is 9437184 letters, enough to pass the size up to which a page is held in memory to
  // take the script.
  const std::string huge =
      "<html><body>" + std::string(9 << 20, 'p') + "</body></html>";
  dir_.Write("output/huge.html", huge);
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
      // A page too large to hold for the script goes as it is.
      {"/huge.html", 200, "text/html", huge, false},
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
    // For a body without the script WithoutScript changes nothing, so this compares the exact
    // bytes in every row.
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
    // site.css is what the folder /css holds, so its name in an answer would mean a listing.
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
    // The length must be the one GET would send, so for /a.html it counts the reload script too,
    // not just the file on disk.
    EXPECT_EQ(std::to_string(get->body.size()),
              head->get_header_value("Content-Length"));
    EXPECT_EQ(get->get_header_value("ETag"), head->get_header_value("ETag"));
    EXPECT_EQ("", head->body);
  }
}

// Sends the tag and the date of the first answer back, as a browser does with a page it has kept.
// Each row sends one of the two, so each has to work without the other.
TEST_F(PreviewServerTest, AnUnchangedFileCostsNoTransfer) {
  httplib::Client client = Client();
  const httplib::Result first = client.Get("/a.html");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  const std::string date = first->get_header_value("Last-Modified");
  ASSERT_FALSE(tag.empty());
  ASSERT_FALSE(date.empty());
  // no-cache lets a browser keep the page but makes it ask before each use. Without it the browser
  // could show the old page after a build and never ask.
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

  // A page's tag is not the file's alone: it tells the script the page
  // carries, so a newer script is fetched for an unchanged page.
  struct stat page {
  }, sheet{};
  ASSERT_EQ(0, ::stat((dir_.path() + "output/a.html").c_str(), &page));
  ASSERT_EQ(0, ::stat((dir_.path() + "output/css/site.css").c_str(), &sheet));
  EXPECT_NE(EntityTag(page), tag);
  EXPECT_EQ(EntityTag(sheet),
            client.Get("/css/site.css")->get_header_value("ETag"));

  // The new text is longer, so the tag changes by the size alone, even if this write falls in the
  // same second as the first and leaves the date as it was.
  dir_.Write("output/a.html", std::string(kPage) + "<!-- rebuilt -->");
  const httplib::Result rebuilt =
      client.Get("/a.html", {{"If-None-Match", tag}});
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(200, rebuilt->status);
  EXPECT_NE(tag, rebuilt->get_header_value("ETag"));
}

// Each target tries another way to reach data.txt or the link to it. Decoding must happen exactly
// once: /%252e%252e/data.txt becomes /%2e%2e/data.txt, a folder name that does not exist, while a
// second decoding would make it a parent segment. The NUL row would name a.html to code that stops
// at the NUL.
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
    // A target refused for its form gives 400 and one that leads to nothing served gives 404.
    // Either will do, as long as the secret's text is not in the answer.
    EXPECT_TRUE(status == 400 || status == 404) << response;
    EXPECT_EQ(std::string::npos, response.find("secret")) << response;
  }
}

// Three limits are told apart by their status. A target of 9000 letters gives 414, and a single
// header of 9000 gives 400. Twenty headers of about 1000 bytes, none too long by itself, add up to
// some 20 KB and give 431.
TEST_F(PreviewServerTest, RefusesOtherMethodsAndOverlongRequests) {
  const std::string long_target = "/" + std::string(9000, 'a');
  std::string many_headers;
  for (int i = 0; i < 20; ++i) {
    many_headers += "X-Long: " + std::string(1000, 'a') + "\r\n";
  }
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"POST",
       "POST /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\nbody",
       405},
      {"DELETE", "DELETE /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
      {"unknown method", "BREW /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       400},
      {"request line too long", RawGet(long_target), 414},
      {"header too long",
       "GET /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " +
           std::string(9000, 'a') + "\r\nConnection: close\r\n\r\n",
       400},
      {"headers past the limit",
       "GET /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n" + many_headers + "\r\n",
       431},
      // Two readers would end this request in two places.
      {"two lengths",
       "GET /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
       "Content-Length: 26\r\n\r\nGET /b.html HTTP/1.1\r\n\r\n",
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string response = RawExchange(port(), c.request);
    EXPECT_EQ(c.status, StatusOf(response)) << response.substr(0, 200);
    EXPECT_EQ(std::string::npos, response.find("<p>a</p>"));
  }
  const std::string refused =
      RawExchange(port(), "PUT /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // HTTP requires a 405 to name the methods that are allowed.
  EXPECT_NE(std::string::npos, refused.find("Allow: GET, HEAD\r\n"));
}

TEST_F(PreviewServerTest, EventStreamTellsEachBuildsOutcome) {
  StreamReader stream(port());
  // The retry line shows that the server has taken the stream up. A publish before that could be
  // missed, because a stream is not told of a build that completed before it opened.
  ASSERT_TRUE(stream.WaitFor("retry: "));
  server_->events().PublishCompleted();
  EXPECT_TRUE(stream.WaitFor("event: reload\ndata: \n\n"));
  server_->events().PublishFailed("File not found: ./input/News/a.html");
  EXPECT_TRUE(stream.WaitFor(
      "event: build-error\ndata: File not found: ./input/News/a.html\n\n"));

  // A page loaded while the error stands shows it at once.
  StreamReader later(port());
  EXPECT_TRUE(later.WaitFor("event: build-error\ndata: File not found"));

  // Stop has to end both streams itself, since the readers keep theirs open for as long as the
  // server does.
  server_->Stop();
  EXPECT_TRUE(stream.WaitForEnd());
  EXPECT_TRUE(later.WaitForEnd());
}

TEST_F(PreviewServerTest, EventStreamsPastTheLimitEndAtOnceAndAreRetried) {
  ServerOptions options;
  // Two threads leave room for one event stream, so that a thread stays free for pages.
  options.workers = 2;
  Start(options);
  StreamReader stream(port());
  ASSERT_TRUE(stream.WaitFor("retry: "));
  // Not a refusal, which would end the page's reloads for good: a stream
  // that ends at once, which the browser opens again after the retry time.
  const httplib::Result second = Client().Get(std::string(kEventsPath));
  ASSERT_TRUE(second);
  EXPECT_EQ(200, second->status);
  EXPECT_EQ("text/event-stream", second->get_header_value("Content-Type"));
  // Get came back at all because this stream ended by itself. The 2000 marks the busy answer; a
  // stream that is kept open says 1000, as the next test shows.
  EXPECT_NE(std::string::npos, second->body.find("retry: 2000\n\n"));
  // The first stream is still open here, so this page needs the thread that streams may not take.
  const httplib::Result page = Client().Get("/a.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
}

TEST_F(PreviewServerTest, AStreamClosedByItsPageFreesItsPlaceAtOnce) {
  ServerOptions options;
  options.workers = 2;  // one event stream at a time
  Start(options);
  // Pages left one after another: each new page gets a stream of its own
  // within a second of the last one's closing, not the busy answer.
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string read;
    do {
      // Lives for one pass of the loop, so leaving the loop gives the connection up, as a browser
      // does when its page is left. The next page then needs the place this one held.
      RawConnection stream(port());
      stream.Send(RawGet(std::string(kEventsPath)));
      read = stream.ReadUntil("retry: ", std::chrono::seconds(1));
      // A busy answer says 2000 and leads to another try 50 ms later, until the second is over.
      if (read.find("retry: 1000") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_NE(std::string::npos, read.find("retry: 1000")) << read;
  }
}

// The name is checked before the target: an existing page, a missing one and the event stream are
// all refused alike, so a refusal does not tell which files there are. 421 means that the request
// came to a server that does not answer for that name.
TEST_F(PreviewServerTest, AnswersOnlyRequestsForItsOwnNames) {
  ServerOptions options;
  // Written with capitals and asked for in small letters below, since host names are compared
  // without regard to case.
  options.allowed_hosts = {"Preview.Example"};
  Start(options);
  const int port_number = port();
  struct Case {
    const char* host;
    int refused_with;  // 0 when answered
  } cases[] = {
      {"127.0.0.1", 0},
      {"127.0.0.1:1234", 0},
      {"localhost", 0},
      {"LOCALHOST:8180", 0},
      {"[::1]", 0},
      {"[::1]:8180", 0},
      {"preview.example", 0},
      {"preview.example:80", 0},
      {"attacker.example", 421},
      {"attacker.example:8180", 421},
      {"localhost.attacker.example", 421},
      {"127.0.0.1.attacker.example", 421},
      {"localhost:80:80", 421},
      {"localhost:http", 421},
      {"[::1", 421},
      {"192.168.1.5", 421},  // an address only when every one is served
      {"", 400},             // HTTP wants a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    for (const std::string& target :
         {std::string("/a.html"), std::string("/missing.html"),
          std::string(kEventsPath)}) {
      SCOPED_TRACE(target);
      RawConnection connection(port_number);
      // The host goes in as it stands, so that malformed values such as "[::1" reach the server
      // unchanged.
      connection.Send("GET " + target + " HTTP/1.1\r\nHost: " + c.host +
                      "\r\nConnection: close\r\n\r\n");
      // Reads no further than the headers, because the event stream given to an allowed host does
      // not end by itself.
      const std::string response =
          connection.ReadUntil("\r\n\r\n", std::chrono::seconds(5));
      if (c.refused_with == 0) {
        // An allowed host may still get a 404 for the missing page, so only the two statuses of a
        // refusal are ruled out.
        EXPECT_NE(421, StatusOf(response)) << response;
        EXPECT_NE(400, StatusOf(response)) << response;
      } else {
        EXPECT_EQ(c.refused_with, StatusOf(response)) << response;
        EXPECT_TRUE(connection.Closed(std::chrono::seconds(5)));
        // Read after the close, when nothing more can arrive, so the empty body is judged on the
        // complete answer.
        const std::string all = connection.ReadUntil("", {});
        EXPECT_EQ("0", HeaderOf(all, "Content-Length")) << all;
        EXPECT_EQ("", BodyOf(all));
      }
    }
  }
  const std::string without_host = RawExchange(
      port_number, "GET /a.html HTTP/1.1\r\nConnection: close\r\n\r\n");
  // HTTP requires exactly one Host: without it, a bad request.
  EXPECT_EQ(400, StatusOf(without_host));
  const std::string two_hosts = RawExchange(
      port_number,
      "GET /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: attacker.example\r\n"
      "Connection: close\r\n\r\n");
  EXPECT_EQ(400, StatusOf(two_hosts));
}

// Every hidden file here holds the word "secret", except the one under .well-known, the folder
// that web standards set aside for public files and that is served in spite of its dot. The dot is
// looked for after decoding, so /%2egit is hidden too, and in each segment, so a hidden folder
// hides what lies in it. The parent segment in /css/../.git/config gives 400, as it does for other
// paths.
TEST_F(PreviewServerTest, ServesNoFileWhoseNameStartsWithADot) {
  dir_.Write("output/.env", "secret key");
  dir_.Write("output/.git/config", "secret remote");
  dir_.Write("output/.a.html.Xy12Ab", "secret half-saved page");
  dir_.Write("output/css/.hidden.css", "secret style");
  dir_.Write("output/.well-known/security.txt", "Contact: me");
  struct Case {
    const char* target;
    int status;
  } cases[] = {
      {"/.env", 404},           {"/.git/config", 404},
      {"/%2egit/config", 404},  {"/css/../.git/config", 400},
      {"/.a.html.Xy12Ab", 404}, {"/css/.hidden.css", 404},
      {"/./.env", 404},         {"/.well-known/security.txt", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string response = RawExchange(port(), RawGet(c.target));
    EXPECT_EQ(c.status, StatusOf(response)) << response;
    EXPECT_EQ(std::string::npos, response.find("secret")) << response;
  }
}

TEST_F(PreviewServerTest, AnswersARangeWithItsBytesOrWith416) {
  const std::string size = std::to_string(big_.size());
  struct Case {
    const char* name;
    std::string range;
    int status;
    std::string content_range;
    std::string bytes;
  } cases[] = {
      {"from an offset to the end", "bytes=1000-", 206,
       "bytes 1000-" + std::to_string(big_.size() - 1) + "/" + size,
       big_.substr(1000)},
      {"a middle part", "bytes=10-19", 206, "bytes 10-19/" + size,
       big_.substr(10, 10)},
      {"the last bytes", "bytes=-5", 206,
       "bytes " + std::to_string(big_.size() - 5) + "-" +
           std::to_string(big_.size() - 1) + "/" + size,
       big_.substr(big_.size() - 5)},
      {"an end past the end", "bytes=307190-999999999", 206,
       "bytes 307190-307199/" + size, big_.substr(307190)},
      {"overlapping parts merged", "bytes=0-9,5-14", 206, "bytes 0-14/" + size,
       big_.substr(0, 15)},
      {"past the end", "bytes=500000-", 416, "bytes */" + size, ""},
      {"an empty last part", "bytes=-0", 416, "bytes */" + size, ""},
      // A header HTTP says to ignore: the whole file.
      {"another unit", "items=0-1", 200, "", big_},
      {"a range that ends before it starts", "bytes=5-2", 200, "", big_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string response =
        RawExchange(port(), RawGet("/big.bin", "Range: " + c.range + "\r\n"));
    EXPECT_EQ(c.status, StatusOf(response)) << response.substr(0, 300);
    EXPECT_EQ(c.content_range, HeaderOf(response, "Content-Range"));
    EXPECT_EQ(std::to_string(c.bytes.size()),
              HeaderOf(response, "Content-Length"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, up to 300 KB each,
    // when they differ.
    EXPECT_TRUE(BodyOf(response) == c.bytes);
  }
  // A page is cut from the bytes served, the script included.
  const std::string page = RawExchange(port(), RawGet("/a.html"));
  const std::string part =
      RawExchange(port(), RawGet("/a.html", "Range: bytes=6-\r\n"));
  EXPECT_EQ(206, StatusOf(part));
  // Skipping the first 6 bytes leaves the script inside the part, so a range cut from the file on
  // disk would not match.
  EXPECT_EQ(BodyOf(page).substr(6), BodyOf(part));
  // Of a changed file, the client gets the whole of it.
  const std::string changed = RawExchange(
      port(),
      RawGet("/big.bin", "Range: bytes=10-19\r\nIf-Range: \"old\"\r\n"));
  EXPECT_EQ(200, StatusOf(changed));
}

TEST_F(PreviewServerTest, SendsSeveralRangesAsPartsAndManyAsTheWholeFile) {
  // The later range is asked for first, yet the parts are expected in the order of their offsets.
  const std::string response = RawExchange(
      port(), RawGet("/big.bin", "Range: bytes=300000-300009, 0-4\r\n"));
  ASSERT_EQ(206, StatusOf(response)) << response.substr(0, 300);
  const std::string type = HeaderOf(response, "Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  // The server chooses the boundary, so it is read from the header and the expected body is built
  // around it.
  const std::string boundary = type.substr(type.find('=') + 1);
  const std::string size = std::to_string(big_.size());
  EXPECT_EQ("--" + boundary +
                "\r\nContent-Type: application/octet-stream\r\n"
                "Content-Range: bytes 0-4/" +
                size + "\r\n\r\n" + big_.substr(0, 5) + "\r\n--" + boundary +
                "\r\nContent-Type: application/octet-stream\r\n"
                "Content-Range: bytes 300000-300009/" +
                size + "\r\n\r\n" + big_.substr(300000, 10) + "\r\n--" +
                boundary + "--\r\n",
            BodyOf(response));
  EXPECT_EQ(std::to_string(BodyOf(response).size()),
            HeaderOf(response, "Content-Length"));

  // The same 300 ranges, merged to one; 300 distinct ones, the whole file
  // once: never many copies of it.
  std::string same = "Range: bytes=0-";
  std::string distinct = "Range: bytes=0-0";
  // The ranges in `distinct` are single bytes 100 apart, up to offset 29900, so none touch and all
  // 300 remain after merging, far too many for parts. Those in `same` all run to the end of the
  // file and merge into one. Both headers stay well below the 9000 bytes that another test sees
  // refused as too long.
  for (int i = 1; i < 300; ++i) {
    same += ",0-";
    distinct += "," + std::to_string(i * 100) + "-" + std::to_string(i * 100);
  }
  const std::string merged =
      RawExchange(port(), RawGet("/big.bin", same + "\r\n"));
  EXPECT_EQ(206, StatusOf(merged));
  // One range over the whole file is still a 206, with the length of one copy.
  EXPECT_EQ(size, HeaderOf(merged, "Content-Length"));
  const std::string whole =
      RawExchange(port(), RawGet("/big.bin", distinct + "\r\n"));
  EXPECT_EQ(200, StatusOf(whole));
  EXPECT_TRUE(BodyOf(whole) == big_);
}

// With nosniff a browser keeps to the Content-Type it is sent instead of judging by the content.
// The targets cover a page, a file of unknown type, a 404 and a 400, so the error pages must carry
// the header as well.
TEST_F(PreviewServerTest, TellsBrowsersNotToGuessTypes) {
  for (const char* target : {"/a.html", "/big.bin", "/missing.html", "/../x"}) {
    SCOPED_TRACE(target);
    const std::string response = RawExchange(port(), RawGet(target));
    EXPECT_EQ("nosniff", HeaderOf(response, "X-Content-Type-Options"));
  }
}

// Sends three requests in one go, and only the last asks for the connection to be closed. The
// server must keep what it has read beyond the first request and answer in the same order. The
// HEAD in the middle must send no body, or the client would take those bytes for the start of the
// next answer.
TEST_F(PreviewServerTest, AnswersPipelinedRequestsInOrder) {
  const std::string response = RawExchange(
      port(),
      "GET /css/site.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "HEAD /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-2\r\n"
      "Connection: close\r\n\r\n");
  const std::size_t css = response.find("HTTP/1.1 200 OK");
  // Starts one past the first match, so it finds the status line of the HEAD answer and not the
  // first one again.
  const std::size_t head = response.find("HTTP/1.1 200 OK", css + 1);
  const std::size_t range = response.find("HTTP/1.1 206 Partial Content");
  EXPECT_EQ(0u, css) << response;
  EXPECT_LT(css, head);
  EXPECT_LT(head, range);
  EXPECT_NE(std::string::npos, range) << response;
  EXPECT_TRUE(response.ends_with(big_.substr(0, 3)));
}

TEST_F(PreviewServerTest, ASlowRequestIsCutOffAndStopsNothing) {
  ServerOptions options;
  options.workers = 2;
  options.waiting = 1;
  // Limits the whole request, not the pause between two reads. The clients below send a line every
  // 200 ms for 800 ms, so a limit on each read alone would never cut them off.
  options.request_time = std::chrono::milliseconds(500);
  Start(options);
  // Clients that send a header line now and then, never ending a request:
  // as many as there are threads and waiting places.
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Three clients: one for each of the two threads and one for the single waiting place.
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port()));
    slow.back()->Send("GET /a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  for (int line = 0; line < 4; ++line) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& client : slow) client->Send("X-Slow: 1\r\n");
  }
  // Cut off within their time, with a 408.
  for (auto& client : slow) {
    EXPECT_TRUE(client->Closed(std::chrono::seconds(2)));
    EXPECT_EQ(408, StatusOf(client->ReadUntil("", {})));
  }
  // A request sent all at once is answered meanwhile.
  const httplib::Result page = Client().Get("/a.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);

  // A stop ends at once, whatever the clients do.
  RawConnection stalled(port());
  // Three kinds of connection are open when the stop comes: a request half sent, a client that has
  // sent nothing and a running event stream. A stop that waited for any of them to finish by
  // itself could take far longer than the second allowed below.
  stalled.Send("GET /a.html HTTP/1.1\r\n");
  RawConnection idle(port());
  StreamReader stream(port());
  ASSERT_TRUE(stream.WaitFor("retry: "));
  const auto before = std::chrono::steady_clock::now();
  server_->Stop();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST_F(PreviewServerTest, ClientsThatNeverReadKeepNoOneWaiting) {
  server_->Stop();
  ServerOptions options;
  options.workers = 2;
  Start(options);
  // Larger than what the system buffers for a connection, both ends.
  dir_.Write("output/huge.bin", std::string(48 << 20, 'x'));
  std::vector<std::unique_ptr<RawConnection>> stalled;
  // Six clients for each thread. They ask for 48 MiB apiece and never read, so the server's writes
  // stall once the system's buffers are full.
  for (int i = 0; i < 12; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(port()));
    stalled.back()->Send(RawGet("/huge.bin"));
  }
  // Gives the threads time to run into the stalled writes, so the page below is asked for when
  // they are busiest.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Each of them may hold a thread for a moment, not for the write time
  // (5 s) each: 12 on 2 threads would keep this one waiting 30 s.
  const auto before = std::chrono::steady_clock::now();
  httplib::Client client = Client();
  // Longer than the five seconds checked below, so an answer that comes late is reported with its
  // time and not as a failed request.
  client.set_read_timeout(20, 0);
  const httplib::Result page = client.Get("/a.html");
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
  EXPECT_LT(took, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST_F(PreviewServerTest, APortTakenAfterItWasFoundFreeMovesToTheNext) {
  server_->Stop();
  // Another program takes the port the server found free, before it binds.
  int blocker = -1;
  int taken = 0;
  ServerOptions options;
  options.hosts = {"127.0.0.1"};
  options.hosts_are_default = false;
  options.port_found = [&](int port) {
    // Takes only the first port offered. The server then fails to bind it and looks again, and
    // this call must leave the second port alone or Start could not succeed.
    if (blocker >= 0) return;
    taken = port;
    blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&address),
                        sizeof address));
    // Listening makes the port plainly taken: a second listener on the same address and port is
    // refused.
    ASSERT_EQ(0, ::listen(blocker, 1));
  };
  options.folder = dir_.path() + "output";
  options.port = 0;
  {
    // The system's choice is taken again at once; a fixed first port moves
    // on to the next.
    for (const int first : {0, 18380}) {
      SCOPED_TRACE(first);
      options.port = first;
      // Arms the callback again for this round. It holds `blocker` and `taken` by reference, so
      // the copy of the options inside the server sees the change as well.
      blocker = -1;
      server_ = std::make_unique<PreviewServer>(options);
      ASSERT_NO_THROW(server_->Start());
      EXPECT_NE(server_->port(), taken);
      const httplib::Result page = Client().Get("/a.html");
      ASSERT_TRUE(page);
      EXPECT_EQ(200, page->status);
      server_->Stop();
      ::close(blocker);
    }
  }
}

// A missing file, a folder and a path that leads outside all give the same 404, so the answer does
// not tell them apart; EXDEV is what Linux reports when a path leaves the folder it is confined
// to. Missing rights give 403. Running out of descriptors passes, so EMFILE and ENFILE give 503,
// which invites another try, and EIO stands for the rest with 500.
TEST(AnswerFailedOpenTest, SaysWhyAFileCouldNotBeOpened) {
  const struct {
    int error;
    int status;
  } cases[] = {
      {ENOENT, 404}, {ENOTDIR, 404}, {EISDIR, 404}, {EXDEV, 404},  {ELOOP, 404},
      {EACCES, 403}, {EPERM, 403},   {EMFILE, 503}, {ENFILE, 503}, {EIO, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerFailedOpen(c.error).status, c.status) << c.error;
  }
}

TEST(FindFreePortTest, MovesPastATakenPortAndLeavesOutMissingAddresses) {
  // A port taken by another listener.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks one at bind, and getsockname below reads back which.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&address),
                      sizeof address));
  ASSERT_EQ(0, ::listen(taken, 1));
  socklen_t size = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);

  // The third argument is how many ports may be tried, counting the first. With 20 the search
  // moves past the taken port; with 1 it has nowhere to go and throws.
  const Binding next = FindFreePort({"127.0.0.1"}, port, 20, false);
  EXPECT_GT(next.port, port);
  EXPECT_THROW(FindFreePort({"127.0.0.1"}, port, 1, false), std::runtime_error);

  // "::" takes the IPv4 port too, so a port taken on IPv4 is passed over.
  const int ipv6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On a machine without IPv6 the socket cannot be made, and this part is left out.
  if (ipv6 >= 0) {
    ::close(ipv6);
    const Binding every = FindFreePort({"::"}, port, 20, false);
    EXPECT_GT(every.port, port);
  }

  // 192.0.2.1 is a documentation address that no machine has as its own.
  const Binding dropped =
      FindFreePort({"127.0.0.1", "192.0.2.1"}, 0, 5, true);
  // With true as the last argument, an address the machine lacks is dropped and the others are
  // kept; with false, as below, it is an error that names the address.
  EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, dropped.hosts);
  try {
    FindFreePort({"192.0.2.1"}, 0, 5, false);
    // Reached only when nothing was thrown, which would otherwise pass unnoticed.
    ADD_FAILURE() << "an address the machine lacks was bound";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ("cannot listen on 192.0.2.1: Cannot assign requested address",
              std::string(error.what()));
  }
  ::close(taken);
}

}  // namespace
}  // namespace preview
