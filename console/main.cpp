// tarnwell-build: builds the site in a folder from a terminal or a script,
// with the same builder and the same log lines as the window.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <QLocale>

#include "console/console_host.h"
#include "site/build_site.h"
#include "site/error.h"
#include "site/time_text.h"
#include "locale/locale_time_settings.h"

namespace {

constexpr char kProgram[] = "tarnwell-build";

// Exit statuses.
constexpr int kCompleted = 0;
constexpr int kStopped = 1;
constexpr int kFailed = 2;
constexpr int kCancelled = 130;

constexpr char kUsage[] =
    "Usage: tarnwell-build [-C DIR]\n"
    "Builds the site in the current folder, or in DIR: the pages of\n"
    "input/<category>/ wrapped in the templates of templates/, written to\n"
    "output/ with an index page. Only new or changed pages are rebuilt.\n"
    "\n"
    "  -C DIR     build the site in DIR\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 built, 1 stopped (a folder or category is missing),\n"
    "2 error, 130 interrupted.\n";

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
               kProgram, problem.c_str(), kProgram);
  return kFailed;
}

void OnInterrupt(int) { console::ConsoleHost::RequestCancel(); }

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;  // a write blocked on a full pipe resumes
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Build() {
  const site::TimeSettings settings = TimeSettingsFor(QLocale::system());
  console::ConsoleHost host(stdout,
                            [&settings] { return site::TimeTextNow(settings); });
  CatchInterrupts();
  host.Start();
  try {
    site::BuildSite(host);
  } catch (const site::Error& error) {
    std::string message = error.what();
    if (!error.path().empty()) message += ": " + error.path();
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return kFailed;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return kFailed;
  }
  switch (host.end()) {
    case console::RunEnd::kCompleted:
      return kCompleted;
    case console::RunEnd::kStopped:
      return kStopped;
    case console::RunEnd::kCancelled:
      return kCancelled;
  }
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kCompleted;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", kProgram, TARNWELL_VERSION);
      return kCompleted;
    }
    if (arg == "-C") {
      if (i + 1 == argc) return UsageError("option '-C' needs a folder");
      folder = argv[++i];
    } else if (arg.starts_with("-C")) {
      folder = argv[i] + 2;
    } else if (arg.starts_with("-")) {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      return UsageError("unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (folder != nullptr && chdir(folder) != 0) {
    std::fprintf(stderr, "%s: cannot enter folder %s: %s\n", kProgram, folder,
                 std::strerror(errno));
    return kFailed;
  }
  return Build();
}
