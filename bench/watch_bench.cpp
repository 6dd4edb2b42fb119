// How long the watch's build of a one-page change takes on a 10,000-page
// site, against a build that finds nothing changed, both run by the same
// watch loop in the same process, in interleaved pairs.
//
//   build/bench/watch_bench [pages] [pairs]
//
// Prints the median of each kind of build, the median of the differences
// within the pairs, and the
// median time from a page's save to the end of its build (which includes
// the loop's settling time).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console_host.h"
#include "console/log_writer.h"
#include "site/build_site.h"
#include "site/site_layout.h"
#include "tests/support/temp_dir.h"
#include "watch/watch_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void WriteFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) !=
                    static_cast<ssize_t>(text.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

std::string PageText(int number, int edit) {
  std::string text =
      "<html><head><title>Page " + std::to_string(number) +
      "</title>\n<meta name=\"keywords\" content=\"bench, page\">\n"
      "</head><body>\n<h1>Page " +
      std::to_string(number) + "</h1>\n";
  while (text.size() < 4000) {
    text += "<p>Some words of a hand-written page, edit " +
            std::to_string(edit) +
            ", to make it about four kilobytes long.</p>\n";
  }
  return text + "</body></html>\n";
}

// The builds the loop has run, as the main thread waits for them.
struct Builds {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
  std::vector<double> durations;  // ms, by build
  std::vector<Clock::time_point> ends;
};

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
  constexpr int kCategories = 20;

  site::TempDir site;
  for (const char* name : {"header.html", "article.html", "footer.html",
                           "index-b4.html", "index-after.html"}) {
    site.Write(std::string("templates/") + name,
               "<!-- " + std::string(name) + " of the benchmark's site -->");
  }
  for (int i = 0; i < pages; ++i) {
    site.Write("input/Category" + std::to_string(i % kCategories) + "/page" +
                   std::to_string(i) + ".html",
               PageText(i, 0));
  }
  if (chdir(site.path().c_str()) != 0) return 1;

  // The log goes where the console's would, minus the terminal.
  const int null_fd = open("/dev/null", O_WRONLY);
  console::LogWriter log(null_fd);
  Builds builds;
  watch::WatchLoop loop([&] {
    console::ConsoleHost host(&log, [] { return std::string("00:00:00"); });
    const Clock::time_point start = Clock::now();
    host.Start();
    site::BuildSite(host);
    log.Flush();
    const Clock::time_point end = Clock::now();
    {
      std::lock_guard lock(builds.mutex);
      ++builds.count;
      builds.durations.push_back(Milliseconds(end - start));
      builds.ends.push_back(end);
    }
    builds.done.notify_all();
    return watch::BuildOutcome{};
  });
  std::thread runner([&loop] { loop.Run(); });

  auto wait_for_build = [&builds](int count) {
    std::unique_lock lock(builds.mutex);
    builds.done.wait(lock, [&] { return builds.count >= count; });
  };
  wait_for_build(1);  // the full build
  // A trigger that changes no page: a file that is not a page.
  const std::string trigger =
      std::string(site::kInputDir) + "bench-trigger.txt";
  WriteFile(trigger, "0");
  wait_for_build(2);

  std::vector<double> unchanged, one_page, latency, differences;
  int expected = 2;
  for (int pair = 0; pair < pairs; ++pair) {
    for (int half = 0; half < 2; ++half) {
      // Alternate which kind goes first, so that drift favours neither.
      const bool edit = (half == 0) == (pair % 2 == 0);
      const Clock::time_point saved = Clock::now();
      if (edit) {
        const int number = (pair * 7919) % pages;
        WriteFile(std::string(site::kInputDir) + "Category" +
                      std::to_string(number % kCategories) + "/page" +
                      std::to_string(number) + ".html",
                  PageText(number, pair + 1));
      } else {
        WriteFile(trigger, std::to_string(pair));
      }
      wait_for_build(++expected);
      std::lock_guard lock(builds.mutex);
      // A save that came apart into two builds is counted by its last one.
      expected = builds.count;
      (edit ? one_page : unchanged).push_back(builds.durations.back());
      if (edit) latency.push_back(Milliseconds(builds.ends.back() - saved));
    }
    differences.push_back(one_page.back() - unchanged.back());
  }
  loop.Stop();
  runner.join();
  close(null_fd);

  const double a = Median(unchanged);
  const double b = Median(one_page);
  std::printf("site: %d pages in %d categories; %d interleaved pairs\n", pages,
              kCategories, pairs);
  std::printf("no-change build (median):         %8.2f ms\n", a);
  std::printf("one-page-change build (median):   %8.2f ms\n", b);
  const double difference = Median(differences);
  std::printf(
      "difference (median of pairs):     %8.2f ms (goal: at most 10 ms)\n",
      difference);
  std::printf(
      "save to end of build (median):    %8.2f ms (includes %lld ms "
      "settling)\n",
      Median(latency),
      static_cast<long long>(watch::WatchLoop::kSettle.count()));
  return difference <= 10.0 ? 0 : 1;
}
