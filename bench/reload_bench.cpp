// Saved page to reload event: tarnwell-build --serve on a 10,000-page site
// (100 categories of 100 pages), one page saved per round, timed from the
// rename that saves it to the "reload" event on the event stream. Each
// round is paired with a no-change build of a copy of the site (cp -r) by a
// second tarnwell-build, the floor, timed from its start to its exit.
// Reports the medians; the goal is latency <= floor + 20 ms + the watch's
// settle delay.
//
//   build/bench/reload_bench [rounds]

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCategories = 100;
constexpr int kPagesPerCategory = 100;
// The watch loop waits this long after the last change before it builds.
constexpr double kSettleMs = 100;

// C linkage makes this name the C library's variable even inside the unnamed namespace. Spawn
// passes it on so that children inherit the environment.
extern "C" char** environ;

// The stream is a temporary, closed at the end of its statement, so the file is complete when this
// returns. The rename in main relies on that.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The version number is what makes a saved page differ from the one it replaces; the run of 2000
// letters only gives it bulk.
std::string Page(int category, int page, int version) {
  return "<html><head><title>Page " + std::to_string(page) + " of " +
         std::to_string(category) + "</title></head>\n<body>\n<p>Version " +
         std::to_string(version) + ": " + std::string(2000, 'w') +
         "</p>\n</body></html>\n";
}

void MakeSite(const fs::path& site) {
  Write(site / "templates/header.html", "<!DOCTYPE html><html><head>");
  Write(site / "templates/article.html", "</head><body>");
  Write(site / "templates/footer.html", "</body></html>");
  Write(site / "templates/index-b4.html", "<h1>Index</h1>");
  Write(site / "templates/index-after.html", "");
  for (int c = 0; c < kCategories; ++c) {
    for (int p = 0; p < kPagesPerCategory; ++p) {
      Write(site / "input" / ("C" + std::to_string(c)) /
                ("p" + std::to_string(p) + ".html"),
            Page(c, p, 0));
    }
  }
}

// Starts the program without waiting; the caller passes the pid to WaitFor to collect it. The argv
// pointers refer to the strings of `program` and `args`, which must outlive the call, and the list
// ends with a null pointer.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& err_file) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Truncated on each start, so a log holds only the latest run's messages.
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the child ends. A child ended by a signal gives 128 plus the signal number, as in a
// shell: SIGKILL (9) gives 137.
int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that can't be opened reads as empty, so main can poll a log before anything is in it.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the middle
// two: 3 for 1, 2, 3, 4. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::string program = TARNWELL_BUILD_EXE;
  char folder[] = "/tmp/tarnwell-reload-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const fs::path base = folder;
  const fs::path site = base / "site";
  const fs::path floor = base / "floor";
  MakeSite(site);
  const std::string first_log = (base / "first.err").string();
  // Built before the copy is taken, so the floor's folder already holds the results of a build and
  // its later builds find no changed page.
  WaitFor(Spawn(program, {"-C", site.string(), "--quiet"}, first_log));
  fs::copy(site, floor, fs::copy_options::recursive);

  const std::string serve_log = (base / "serve.err").string();
  // Port 0 leaves the choice of port to the server, so the loop below has to read the number from
  // its log.
  const pid_t server =
      Spawn(program, {"-C", site.string(), "--serve=0", "--quiet"}, serve_log);
  int port = 0;
  const std::regex line("serving http://127\\.0\\.0\\.1:([0-9]+)/");
  // At most 600 looks 50 ms apart, about 30 seconds. The pattern needs the slash after the digits,
  // so a half-written port number is not taken.
  for (int i = 0; i < 600 && port == 0; ++i) {
    std::smatch match;
    const std::string err = ReadFile(serve_log);
    if (std::regex_search(err, match, line)) port = std::stoi(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port == 0) {
    std::fprintf(stderr, "the server did not start: %s\n",
                 ReadFile(serve_log).c_str());
    kill(server, SIGKILL);
    return 1;
  }

  // Guards `reloads`, `last_reload` and `stream`, which the reader thread changes and the main
  // thread reads.
  std::mutex mutex;
  std::condition_variable arrived;
  int reloads = 0;
  Clock::time_point last_reload;
  std::string stream;
  httplib::Client events("127.0.0.1", port);
  // Get keeps this thread busy for as long as the stream is open, handing over each piece of data
  // as it arrives; returning true asks for more.
  std::thread reader([&] {
    events.Get("/__tarnwell/events", [&](const char* data, std::size_t length) {
      // Taken before the lock, so that waiting for the mutex doesn't count as latency.
      const Clock::time_point now = Clock::now();
      std::lock_guard<std::mutex> lock(mutex);
      stream.append(data, length);
      std::size_t at;
      // An event may arrive split over two pieces, or several in one. Text is kept until the whole
      // 14-byte line is there, then dropped up to its end, so each event counts once.
      while ((at = stream.find("event: reload\n")) != std::string::npos) {
        stream.erase(0, at + 14);
        ++reloads;
        last_reload = now;
      }
      arrived.notify_all();
      return true;
    });
  });
  // The stream is open once its first bytes ("retry: ...") arrive.
  {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30),
                     [&] { return !stream.empty(); });
  }
  // Let the server's first build end before the rounds start.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<double> latencies, floors;
  const std::string floor_log = (base / "floor.err").string();
  // Rounds start at 1 because MakeSite wrote version 0; each save therefore changes the page's
  // text.
  for (int r = 1; r <= rounds; ++r) {
    // The floor: a no-change build of the copy.
    const Clock::time_point floor_start = Clock::now();
    WaitFor(Spawn(program, {"-C", floor.string(), "--quiet"}, floor_log));
    floors.push_back(Ms(Clock::now() - floor_start));

    // A page saved as editors do: written beside it, renamed over it.
    const int category = (r * 37) % kCategories;
    // 37 and 11 share no factor with 100, so 100 rounds in a row touch 100 different pages. Round
    // 1 saves p11 of C37, round 10 p10 of C70.
    const int page = (r * 11) % kPagesPerCategory;
    const fs::path saved = site / "input" / ("C" + std::to_string(category)) /
                           ("p" + std::to_string(page) + ".html");
    // Written outside the watched site but under the same base folder, so the site sees only the
    // finished file, put in place by one rename.
    Write(base / "saving.html", Page(category, page, r));
    int seen;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Read before the rename, so that an event arriving before the wait begins still makes
      // `reloads` larger than `seen`.
      seen = reloads;
    }
    const Clock::time_point saved_at = Clock::now();
    fs::rename(base / "saving.html", saved);
    std::unique_lock<std::mutex> lock(mutex);
    // A round without an event in 30 seconds adds no latency, though its floor time stays in
    // `floors`.
    if (!arrived.wait_for(lock, std::chrono::seconds(30),
                          [&] { return reloads > seen; })) {
      std::fprintf(stderr, "round %d: no reload event\n", r);
      continue;
    }
    latencies.push_back(Ms(last_reload - saved_at));
    // Released before the sleep, or the reader would block on the mutex when more data came.
    lock.unlock();
    // Keep the next save out of this build's settle window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // The server is ended and collected first, then the client is stopped so that Get returns and
  // the reader can be joined. The folder goes last, when no process uses it.
  kill(server, SIGINT);
  const int status = WaitFor(server);
  events.stop();
  reader.join();
  fs::remove_all(base);
  // Median and the minimum and maximum below need at least one value. Each latency has a floor
  // before it, so `floors` is then filled too.
  if (latencies.empty()) return 1;

  const double latency = Median(latencies);
  const double floor_ms = Median(floors);
  // A floor of 50 ms, for example, allows 50 + 20 + 100 = 170 ms. Missing the goal changes only
  // the printed verdict, not the exit status.
  const double goal = floor_ms + 20 + kSettleMs;
  std::printf(
      "%d pages, %zu rounds\n"
      "  saved page to reload event: median %.1f ms (min %.1f, max %.1f)\n"
      "  no-change build (floor, whole process): median %.1f ms (min %.1f, max "
      "%.1f)\n"
      "  goal: floor + 20 ms + %.0f ms settle = %.1f ms: %s\n"
      "  latency - settle - floor: %.1f ms; server exit status on Ctrl-C: %d\n",
      kCategories * kPagesPerCategory, latencies.size(), latency,
      *std::min_element(latencies.begin(), latencies.end()),
      *std::max_element(latencies.begin(), latencies.end()), floor_ms,
      *std::min_element(floors.begin(), floors.end()),
      *std::max_element(floors.begin(), floors.end()), kSettleMs, goal,
      latency <= goal ? "met" : "NOT met", latency - kSettleMs - floor_ms,
      status);
  return 0;
}
