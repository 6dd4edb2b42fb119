// A full build of a generated site in the window against the same build
// with tarnwell-build, side by side, in interleaved pairs.
//
//   xvfb-run -a build/bench/window_bench PAGES [PAIRS]
//
// Needs an X display: run it under Xvfb, so that the window paints through
// the xcb platform as on a desktop. Every run is a full build: the register
// is deleted first, so each page is rebuilt and logged. The console logs to
// a file. Prints, for each side, the medians of the wall time, the processor
// time and the peak memory (the process's maximum resident set), then the
// ratios and the window's extra memory.
//
// The window side runs this program again as a child, with --window DIR: it
// opens the program's window (the same TForm1 the program shows), clicks its
// button once the window is on screen and the loop runs, and ends when the
// click has returned. Its times are those of the click, from press to
// return, as the user waits for it; the console's are those of its whole
// process.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "window/main_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPagesPerCategory = 500;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A page's paragraphs: about 4 KB, as a page of ordinary prose.
std::string Prose() {
  std::string text;
  while (text.size() < 4000) {
    text +=
        "<p>The committee met on the third floor and read the minutes of "
        "the last meeting, which were approved as written. The treasurer "
        "reported that the accounts were in order.</p>\n";
  }
  return text;
}

// PAGES pages in categories of 500, each a title and about 4 KB of body,
// and the five templates.
void MakeSite(const fs::path& root, int pages) {
  const std::string prose = Prose();
  fs::create_directories(root / "templates");
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    WriteFile(root / "templates" / name,
              std::string("<!-- ") + name + " ###date### -->\n");
  }
  for (int i = 0; i < pages; ++i) {
    const fs::path folder =
        root / "input" / ("Category" + std::to_string(i / kPagesPerCategory));
    if (i % kPagesPerCategory == 0) fs::create_directories(folder);
    const std::string name = "page" + std::to_string(i);
    WriteFile(folder / (name + ".html"),
              "<html><head><title>" + name +
                  "</title></head>\n<body><p>The text of " + name +
                  ".</p>\n" + prose + "</body></html>\n");
  }
}

double Seconds(const struct timeval& time) {
  return time.tv_sec + time.tv_usec / 1e6;
}

double CpuSeconds(const struct rusage& usage) {
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mb = 0;
};

// Runs `args` with standard output to `out` and waits. A window child
// prints its own times as the first two words of its output.
Run RunChild(const std::vector<std::string>& args, const std::string& out,
             bool child_prints_times) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "window_bench: %s failed (status %d)\n",
                 args[0].c_str(), status);
    std::exit(1);
  }
  Run run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.cpu_seconds = CpuSeconds(usage);
  run.peak_mb = usage.ru_maxrss / 1024.0;
  if (child_prints_times) std::ifstream(out) >> run.seconds >> run.cpu_seconds;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The child: one click in the window; prints its wall and processor time
// and the number of lines the log holds afterwards.
int ClickInWindow(int argc, char** argv, const char* folder) {
  if (chdir(folder) != 0) return 2;
  QApplication app(argc, argv);
  TForm1 form;
  Form1 = &form;
  form.show();
  double seconds = -1;
  double cpu_seconds = -1;
  // A moment after the window is shown, from the running loop, as a click
  // from the user would come.
  QTimer::singleShot(200, &form, [&] {
    struct rusage before = {}, after = {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    form.Button1->click();
    seconds = timer.nsecsElapsed() / 1e9;
    getrusage(RUSAGE_SELF, &after);
    cpu_seconds = CpuSeconds(after) - CpuSeconds(before);
    QApplication::quit();
  });
  QApplication::exec();
  std::printf("%.6f %.6f\n%d lines\n", seconds, cpu_seconds,
              form.ListBox1->count());
  Form1 = nullptr;
  return seconds < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--window") {
    return ClickInWindow(argc, argv, argv[2]);
  }
  if (argc < 2 || argc > 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "Usage: window_bench PAGES [PAIRS]\n");
    return 2;
  }
  const int pages = std::atoi(argv[1]);
  const int pairs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "window_bench: needs a display (xvfb-run -a ...)\n");
    return 2;
  }

  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path console =
      self.parent_path().parent_path() / "console" / "tarnwell-build";
  char pattern[] = "/tmp/window_bench.XXXXXX";
  const fs::path root = mkdtemp(pattern);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt wants a private runtime folder; the temporary one is (mode 0700).
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  }
  const fs::path site = root / "site";
  MakeSite(site, pages);
  const std::string log = (root / "console.log").string();
  const std::string window_out = (root / "window.out").string();

  std::vector<Run> console_runs, window_runs;
  for (int i = 0; i < pairs; ++i) {
    // Alternate which side goes first, so that neither always finds the
    // caches as the other left them.
    for (int side = 0; side < 2; ++side) {
      fs::remove(site / "data.txt");
      if ((side + i) % 2 == 0) {
        console_runs.push_back(
            RunChild({console.string(), "-C", site.string()}, log, false));
      } else {
        window_runs.push_back(RunChild(
            {self.string(), "--window", site.string()}, window_out, true));
      }
    }
    std::fprintf(stderr, "pair %d: console %.3f s, window %.3f s\n", i + 1,
                 console_runs.back().seconds, window_runs.back().seconds);
  }
  std::ifstream counted(window_out);
  std::string times_line, lines_line;
  std::getline(counted, times_line);
  std::getline(counted, lines_line);

  const auto median = [](const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(run.*field);
    return Median(values);
  };
  const double cs = median(console_runs, &Run::seconds);
  const double ws = median(window_runs, &Run::seconds);
  const double cc = median(console_runs, &Run::cpu_seconds);
  const double wc = median(window_runs, &Run::cpu_seconds);
  const double cm = median(console_runs, &Run::peak_mb);
  const double wm = median(window_runs, &Run::peak_mb);
  std::printf("%d pages, %d pairs, medians (window log: %s)\n", pages, pairs,
              lines_line.c_str());
  std::printf("console: %.3f s, cpu %.3f s, peak %.1f MB\n", cs, cc, cm);
  std::printf("window:  %.3f s, cpu %.3f s, peak %.1f MB\n", ws, wc, wm);
  std::printf("window/console: time %.2f, cpu %.2f; window memory +%.1f MB\n",
              ws / cs, wc / cc, wm - cm);
  fs::remove_all(root);
  return 0;
}
