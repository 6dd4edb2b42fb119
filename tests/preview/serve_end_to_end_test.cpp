// End-to-end runs of tarnwell-build --serve: the real program on a real
// site, spoken to with a plain HTTP client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "preview/live_reload.h"
#include "tests/preview/raw_http.h"
#include "tests/support/build_program.h"
#include "tests/support/temp_dir.h"

namespace site {
namespace {

using preview::RawExchange;
using preview::RawGet;
using preview::StatusOf;

// The body as served, with the reload script taken out again; empty if it
// has none.
std::string WithoutScript(std::string body) {
  const std::size_t at = body.find(preview::ReloadScript());
  if (at == std::string::npos) return "";
  return body.erase(at, preview::ReloadScript().size());
}

// Whether something accepts connections on [::1]:`port`.
bool Ipv6LoopbackAccepts(int port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<uint16_t>(port));
  address.sin6_addr = in6addr_loopback;
  const bool accepted =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// Whether this machine has an IPv6 loopback address to listen on.
bool HasIpv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound =
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// The preview's event stream, read on a thread of its own.
class EventStream {
 public:
  EventStream(httplib::Client client, BuildProgram& program)
      : client_(std::move(client)), program_(program), reader_([this] {
          client_.Get(std::string(preview::kEventsPath),
                      [this](const char* data, std::size_t length) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        text_.append(data, length);
                        return true;
                      });
        }) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;
  // Closes the stream if the program has not, as when a test stops early.
  ~EventStream() {
    client_.stop();
    reader_.join();
  }

  // Reads on until the stream holds `part` `times` times; the program's
  // output is read meanwhile, so neither side waits on a full pipe.
  bool Holds(const std::string& part, int times = 1) {
    return program_.ReadUntil([&](const std::string&, const std::string&) {
      return Count(part) >= times;
    });
  }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountOf(text_, part);
  }

 private:
  httplib::Client client_;
  BuildProgram& program_;
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;  // last: it uses the members above
};

struct ServeTest : testing::Test {
  ServeTest() {
    for (const char* name : {"header.html", "article.html", "index-b4.html",
                             "index-after.html"}) {
      site_.Write(std::string("templates/") + name, "<!-- template -->");
    }
    site_.Write("templates/footer.html", "</body></html>");
    site_.Write("input/News/a.html",
                "<title>A</title><body><p>First words</p></body>");
  }

  // Starts the program with `args` and waits for its address; the port
  // comes from the line "tarnwell-build: serving http://HOST:PORT/ ...".
  void Serve(const std::vector<std::string>& args) {
    program_ = std::make_unique<BuildProgram>(site_.path(), args);
    const std::regex line(
        "tarnwell-build: serving http://([^ ]+):([0-9]+)/ \\(Ctrl-C to "
        "stop\\)\n");
    std::smatch match;
    ASSERT_TRUE(program_->ReadUntil([&](const std::string&,
                                        const std::string& err) {
      return std::regex_search(err, match, line);
    })) << program_->err();
    host_ = match[1];
    port_ = std::stoi(match[2]);
  }

  // Waits until the program's standard error holds `part` `times` times.
  bool SeeOnErr(const std::string& part, int times = 1) {
    return program_->ReadUntil([&](const std::string&, const std::string& err) {
      return CountOf(err, part) >= times;
    });
  }

  // Saves a source page as editors do: written beside it, renamed over it.
  void SavePage(const std::string& path, const std::string& text) {
    elsewhere_.Write("page.html", text);
    ASSERT_EQ(std::rename((elsewhere_.path() + "page.html").c_str(),
                          (site_.path() + "input/" + path).c_str()),
              0);
  }

  httplib::Client Client() { return httplib::Client("127.0.0.1", port_); }

  TempDir site_;
  TempDir elsewhere_;
  std::unique_ptr<BuildProgram> program_;
  std::string host_;
  int port_ = 0;
};

TEST_F(ServeTest, ServesTheBuiltSiteAsItIsOnDisk) {
  Serve({"--serve=0"});
  EXPECT_EQ("127.0.0.1", host_);
  ASSERT_TRUE(SeeOnErr("1 page: 1 rebuilt")) << program_->err();

  httplib::Client client = Client();
  const httplib::Result page = client.Get("/a.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
  EXPECT_EQ("text/html", page->get_header_value("Content-Type"));
  EXPECT_EQ(site_.Read("output/a.html"), WithoutScript(page->body));
  EXPECT_EQ(std::string::npos,
            site_.Read("output/a.html").find("EventSource"));

  const httplib::Result index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(200, index->status);
  EXPECT_EQ(site_.Read("output/index.html"), WithoutScript(index->body));

  const httplib::Result again = client.Get(
      "/a.html", {{"If-None-Match", page->get_header_value("ETag")}});
  ASSERT_TRUE(again);
  EXPECT_EQ(304, again->status);
  EXPECT_EQ("", again->body);

  const httplib::Result missing = client.Get("/b.html");
  ASSERT_TRUE(missing);
  EXPECT_EQ(404, missing->status);
}

TEST_F(ServeTest, ServesNothingOutsideTheOutputFolder) {
  site_.Write("secret.txt", "the secret word");
  Serve({"--serve=0", "--quiet"});
  // The register exists once the first build has completed.
  ASSERT_TRUE(
      program_->ReadUntil([this](const std::string&, const std::string&) {
        return access((site_.path() + "data.txt").c_str(), F_OK) == 0;
      }));
  ASSERT_EQ(0, symlink((site_.path() + "secret.txt").c_str(),
                       (site_.path() + "output/secret.txt").c_str()));
  ASSERT_EQ(0, symlink("../data.txt",
                       (site_.path() + "output/register.txt").c_str()));
  const std::string absolute = site_.path() + "data.txt";
  for (const std::string& target :
       {std::string("/../data.txt"), std::string("/%2e%2e/data.txt"),
        std::string("/%2E%2E/%2e%2e/") + absolute.substr(1), "/" + absolute,
        absolute, std::string("/secret.txt"), std::string("/register.txt"),
        std::string("/a.html%00.txt")}) {
    SCOPED_TRACE(target);
    const std::string response = RawExchange(port_, RawGet(target));
    const int status = StatusOf(response);
    EXPECT_TRUE(status == 400 || status == 404) << response;
    EXPECT_EQ(std::string::npos, response.find("secret word"));
    EXPECT_EQ(std::string::npos, response.find("a.html=News#A"));
  }
}

TEST_F(ServeTest, TheEventStreamTellsEachBuildUntilCtrlC) {
  Serve({"--serve=0"});
  ASSERT_TRUE(SeeOnErr("1 page: 1 rebuilt")) << program_->err();

  EventStream stream(Client(), *program_);
  ASSERT_TRUE(stream.Holds("retry: "));

  SavePage("News/a.html", "<title>A</title><body><p>Second words</p></body>");
  EXPECT_TRUE(stream.Holds("event: reload\n")) << program_->err();
  // The first build's reload may reach a stream opened just before that
  // build told the pages: the page shows the save by the next one at most.
  EXPECT_TRUE(program_->ReadUntil([&](const std::string&, const std::string&) {
    const httplib::Result page = Client().Get("/a.html");
    return page && page->body.find("Second words") != std::string::npos;
  })) << program_->err();

  // A build that fails: the error goes to the terminal and to the page.
  ASSERT_EQ(0, unlink((site_.path() + "templates/footer.html").c_str()));
  SavePage("News/a.html", "<title>A</title><body><p>Third words</p></body>");
  EXPECT_TRUE(stream.Holds(
      "event: build-error\ndata: File not found: ./templates/footer.html"))
      << program_->err();
  EXPECT_TRUE(SeeOnErr("File not found: ./templates/footer.html"));

  // The next good build reloads the page, which clears the error.
  site_.Write("templates/footer.html", "</body></html>");
  EXPECT_TRUE(stream.Holds("event: reload\n", 2)) << program_->err();

  kill(program_->pid(), SIGINT);
  const ProgramResult result = program_->Finish();
  EXPECT_EQ(130, result.status) << result.err;
}

// A stylesheet alone changed: the pages load their stylesheets again
// without a reload; any other static file reloads them.
TEST_F(ServeTest, AChangedStylesheetIsSwappedAndOtherAssetsReload) {
  site_.Write("static/css/site.css", "body{color:red}");
  site_.Write("static/logo.svg", "<svg/>");
  Serve({"--serve=0"});
  ASSERT_TRUE(SeeOnErr("static files: 2 published")) << program_->err();

  EventStream stream(Client(), *program_);
  ASSERT_TRUE(stream.Holds("retry: "));

  site_.Write("static/css/site.css", "body{color:blue}");
  EXPECT_TRUE(stream.Holds("event: stylesheets\n")) << program_->err();
  // The address the script asks for, with its query.
  const httplib::Result css = Client().Get("/css/site.css?tarnwell-reload=1");
  ASSERT_TRUE(css);
  EXPECT_EQ(200, css->status);
  EXPECT_EQ("body{color:blue}", css->body);

  site_.Write("static/logo.svg", "<svg></svg>");
  EXPECT_TRUE(stream.Holds("event: reload\n")) << program_->err();
  EXPECT_EQ(1, stream.Count("event: stylesheets\n"));

  kill(program_->pid(), SIGINT);
  EXPECT_EQ(130, program_->Finish().status);
}

TEST_F(ServeTest, ListensOnTheLoopbackOnlyUnlessToldWhere) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback address";
  Serve({"--serve=0", "--quiet"});
  EXPECT_TRUE(Ipv6LoopbackAccepts(port_));
  kill(program_->pid(), SIGTERM);
  EXPECT_EQ(130, program_->Finish().status);

  Serve({"--serve=0", "--quiet", "--bind", "127.0.0.1"});
  EXPECT_EQ("127.0.0.1", host_);
  EXPECT_FALSE(Ipv6LoopbackAccepts(port_));
  // Answered, whether or not the first build has written the page yet.
  EXPECT_TRUE(Client().Get("/"));
}

TEST_F(ServeTest, OpenShowsTheServedAddressInTheBrowser) {
  // A browser opener that notes what it was asked to open.
  elsewhere_.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"" +
                                       elsewhere_.path() + "opened.tmp\"\n"
                                       "/bin/mv \"" + elsewhere_.path() +
                                       "opened.tmp\" \"" + elsewhere_.path() +
                                       "opened\"\n");
  ASSERT_EQ(chmod((elsewhere_.path() + "bin/xdg-open").c_str(), 0755), 0);
  BuildProgram::Setup with_opener;
  with_opener.environment = {"PATH=" + elsewhere_.path() + "bin"};
  program_ = std::make_unique<BuildProgram>(
      site_.path(), std::vector<std::string>{"--serve=0", "--open"},
      with_opener);
  ASSERT_TRUE(program_->ReadUntil([this](const std::string&,
                                         const std::string&) {
    return access((elsewhere_.path() + "opened").c_str(), F_OK) == 0;
  })) << program_->err();
  const std::regex line("serving (http://127\\.0\\.0\\.1:[0-9]+/) ");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(program_->err(), match, line));
  EXPECT_EQ(match[1].str() + "\n", elsewhere_.Read("opened"));
}

TEST_F(ServeTest, RefusesAPortOrAnAddressThatIsNone) {
  struct Case {
    std::vector<std::string> args;
    const char* err_has;
  } cases[] = {
      {{"--serve=http"}, "for --serve"},
      {{"--serve=70000"}, "for --serve"},
      {{"--serve=-1"}, "for --serve"},
      {{"--bind", "::1"}, "'--bind' needs '--serve'"},
      {{"--allow-host", "a.lan"}, "'--allow-host' needs '--serve'"},
      // Short numeric forms the system reads as other addresses than
      // they seem ("0" is 0.0.0.0), and would print as no address.
      {{"--serve=0", "--bind", "0"}, "Invalid address '0' for --bind: "},
      {{"--serve=0", "--bind", "127.1"}, "Invalid address '127.1' for --bind"},
      {{"--serve=0", "--bind", "[127.0.0.1]"}, "Invalid address '[127.0.0.1]'"},
      {{"--serve=0", "--bind", ""}, "Invalid address '' for --bind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = RunBuildProgram(site_.path(), c.args);
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find(c.err_has)) << result.err;
  }
}

TEST_F(ServeTest, ListensOnEveryAddressForTheWildcardsAndPrintsOneThatWorks) {
  Serve({"--serve=0", "--quiet", "--bind", "0.0.0.0"});
  EXPECT_EQ("127.0.0.1", host_);
  EXPECT_TRUE(Client().Get("/"));
  kill(program_->pid(), SIGTERM);
  EXPECT_EQ(130, program_->Finish().status);

  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback address";
  // "::" takes IPv4 as well, as the help says.
  Serve({"--serve=0", "--quiet", "--bind", "::"});
  EXPECT_EQ("[::1]", host_);
  EXPECT_TRUE(Ipv6LoopbackAccepts(port_));
  EXPECT_TRUE(Client().Get("/"));
  kill(program_->pid(), SIGTERM);
  EXPECT_EQ(130, program_->Finish().status);

  Serve({"--serve=0", "--quiet", "--bind", "[::1]"});
  EXPECT_EQ("[::1]", host_);
  EXPECT_TRUE(Ipv6LoopbackAccepts(port_));
}

TEST_F(ServeTest, AnswersOnlyRequestsForItsOwnNames) {
  Serve({"--serve=0", "--quiet", "--allow-host", "preview.test"});
  ASSERT_TRUE(
      program_->ReadUntil([this](const std::string&, const std::string&) {
        return access((site_.path() + "output/a.html").c_str(), F_OK) == 0;
      }));
  site_.Write("output/.git/config", "[remote] secret");
  struct Case {
    std::string host;
    std::string target;
    int status;
  } cases[] = {
      {"127.0.0.1", "/a.html", 200},
      {"localhost:" + std::to_string(port_), "/a.html", 200},
      {"preview.test", "/a.html", 200},
      {"attacker.example", "/a.html", 421},
      {"attacker.example:" + std::to_string(port_), "/", 421},
      {"attacker.example", std::string(preview::kEventsPath), 421},
      {"attacker.example", "/.git/config", 421},
      {"127.0.0.1", "/.git/config", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + c.target);
    const std::string response =
        RawExchange(port_, RawGet(c.target, "", c.host));
    EXPECT_EQ(c.status, StatusOf(response)) << response;
    if (c.status != 200) {
      EXPECT_EQ(std::string::npos, response.find("First words"));
      EXPECT_EQ(std::string::npos, response.find("secret"));
    }
  }
}

TEST_F(ServeTest, AnswersRangesWithPartsOfTheFile) {
  Serve({"--serve=0", "--quiet"});
  ASSERT_TRUE(
      program_->ReadUntil([this](const std::string&, const std::string&) {
        return access((site_.path() + "output/index.html").c_str(), F_OK) == 0;
      }));
  std::string movie(600 * 1024, 'm');
  for (std::size_t i = 0; i < movie.size(); i += 7) {
    movie[i] = char('a' + i % 26);
  }
  site_.Write("output/movie.bin", movie);
  const std::string size = std::to_string(movie.size());
  const std::string tail =
      RawExchange(port_, RawGet("/movie.bin", "Range: bytes=300000-\r\n"));
  EXPECT_EQ(206, StatusOf(tail));
  EXPECT_NE(std::string::npos,
            tail.find("\r\nContent-Range: bytes 300000-" +
                      std::to_string(movie.size() - 1) + "/" + size + "\r\n"));
  EXPECT_TRUE(tail.ends_with("\r\n\r\n" + movie.substr(300000)));

  const std::string past =
      RawExchange(port_, RawGet("/movie.bin", "Range: bytes=900000-\r\n"));
  EXPECT_EQ(416, StatusOf(past));
  EXPECT_NE(std::string::npos, past.find("\r\nContent-Range: bytes */" + size));

  std::string many = "Range: bytes=0-0";
  for (int i = 1; i < 300; ++i) many += ",0-" + std::to_string(movie.size());
  const std::string whole =
      RawExchange(port_, RawGet("/movie.bin", many + "\r\n"));
  EXPECT_EQ(206, StatusOf(whole));
  EXPECT_NE(std::string::npos,
            whole.find("\r\nContent-Length: " + size + "\r\n"));
}

// The preview lives in a module the program loads from beside itself; a
// copy of the program without it says so instead of serving or building.
TEST_F(ServeTest, SaysWhenThePreviewModuleIsMissing) {
  const std::string program = elsewhere_.path() + "bin/tarnwell-build";
  std::filesystem::create_directories(elsewhere_.path() + "bin");
  std::filesystem::copy_file(TARNWELL_BUILD_EXE, program);
  // Bounded, so that a copy that serves after all fails instead of hanging.
  const std::string command = "cd '" + site_.path() + "' && timeout 20 '" +
                              program + "' --serve=0 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(2, WEXITSTATUS(status)) << said;
  EXPECT_NE(std::string::npos,
            said.find("tarnwell-build: cannot load the live preview: "))
      << said;
  EXPECT_NE(std::string::npos, said.find("tarnwell-preview.so")) << said;
  EXPECT_FALSE(std::filesystem::exists(site_.path() + "output")) << said;
}

}  // namespace
}  // namespace site
