// tarnwell-build: builds the site in a folder from a terminal or a script,
// with the same builder and the same log lines as the window. This file
// parses the command line and dispatches; the work is done below it.

#include <fcntl.h>
#include <unistd.h>

#include <QLocale>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <string>

#include "check/check_command.h"
#include "check/check_site.h"
#include "console/browser.h"
#include "console/console_build.h"
#include "console/external_run.h"
#include "console/interrupts.h"
#include "console/log_writer.h"
#include "console/options.h"
#include "console/preview_loader.h"
#include "locale/locale_time_settings.h"
#include "moving_in/move_site_in.h"
#include "preview/server_options.h"
#include "publish/site_settings.h"
#include "site/build_site.h"
#include "site/error.h"
#include "site/posix_file_system.h"
#include "site/site_layout.h"
#include "site/sitemap_and_feed.h"
#include "starter/create_site.h"
#include "upload/publish_run.h"
#include "watch/watch_loop.h"

namespace {

constexpr char kProgram[] = "tarnwell-build";
constexpr int kFailed = 2;

int Fail(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  return kFailed;
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
               kProgram, problem.c_str(), kProgram);
  return kFailed;
}

// Removes the register, so that the next run starts from a clean slate.
bool ForgetRegister() {
  return unlink(site::kRegisterFile) == 0 || errno == ENOENT;
}

// How long a build that ends after --open waits to hear whether xdg-open
// failed; xdg-open itself may run as long as the browser it starts.
constexpr std::chrono::seconds kBrowserReportWait{3};

// Opens `target` in a browser; a failure is said on standard error, with
// what to do instead. The future is ready once xdg-open has ended.
std::shared_future<void> Open(const std::string& target, const char* what) {
  return console::OpenInBrowser(
      target, [target, what](const std::string& reason) {
        Fail("cannot open " + target + ": " + reason + " (open the " + what +
             " in a browser)");
      });
}

// Opens the index page of a completed run in a browser.
std::shared_future<void> OpenSite() {
  return Open(console::IndexPagePath(), "page");
}

watch::WatchLoop* running_loop = nullptr;

void StopRunningLoop() { running_loop->Stop(); }

// After the first build of a watch, the log of each build shows only what
// changed, unless the whole log is asked for.
void LogOnlyChangesAfterTheFirstBuild(watch::WatchLoop& loop,
                                      console::ConsoleBuild& build,
                                      const console::Options& options) {
  if (options.verbose) return;
  loop.AddListener(
      [&build](const watch::BuildOutcome&) { build.LogOnlyChanges(); });
}

// Builds, then builds again after each change until an interrupt.
int Watch(console::ConsoleBuild& build, const console::Options& options) {
  bool open = options.open;
  try {
    watch::WatchLoop loop([&build] { return build.Run(); });
    LogOnlyChangesAfterTheFirstBuild(loop, build, options);
    if (open) {
      // Once, after the first build that completes.
      loop.AddListener([&open](const watch::BuildOutcome& outcome) {
        if (open && outcome.end == watch::BuildOutcome::End::kCompleted) {
          open = false;
          OpenSite();
        }
      });
    }
    running_loop = &loop;
    console::CatchInterrupts(StopRunningLoop);
    if (!options.quiet) {
      std::fprintf(stderr, "%s: watching %s (Ctrl-C to stop)\n", kProgram,
                   console::SiteFolderPath().c_str());
    }
    loop.Run();
    console::CatchInterrupts();
    running_loop = nullptr;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  // Only an interrupt ends the loop.
  return console::kInterruptedStatus;
}

// Tells the preview's pages how a build ended: a completed build reloads
// them, a stopped or failed one shows its reason over them.
void TellPages(preview::PreviewService& preview,
               const watch::BuildOutcome& outcome) {
  switch (outcome.end) {
    case watch::BuildOutcome::End::kCompleted:
      if (outcome.only_stylesheets) {
        preview.PublishStylesheets();
      } else {
        preview.PublishCompleted();
      }
      break;
    case watch::BuildOutcome::End::kStopped:
      preview.PublishFailed("stopped: " + outcome.reason);
      break;
    case watch::BuildOutcome::End::kFailed:
      preview.PublishFailed(outcome.reason);
      break;
    case watch::BuildOutcome::End::kCancelled:
      break;
  }
}

// Serves output/ with live reload, builds, and builds again after each
// change until an interrupt.
int Serve(console::ConsoleBuild& build, const console::Options& options) {
  try {
    preview::ServerOptions server_options;
    if (!options.bind.empty()) {
      server_options.hosts = {options.bind};
      server_options.hosts_are_default = false;
    }
    server_options.port = options.port;
    server_options.allowed_hosts = options.allowed_hosts;
    const std::unique_ptr<preview::PreviewService> server =
        console::LoadPreviewService(server_options);
    server->Start();
    const std::string url = server->Url();
    watch::WatchLoop loop([&build] { return build.Run(); });
    loop.AddListener([&server](const watch::BuildOutcome& outcome) {
      TellPages(*server, outcome);
    });
    LogOnlyChangesAfterTheFirstBuild(loop, build, options);
    if (options.open) {
      // Once, after the first build, whatever its end: the page shows it.
      loop.AddListener([&url, open = true](const watch::BuildOutcome&) mutable {
        if (open) Open(url, "address");
        open = false;
      });
    }
    running_loop = &loop;
    console::CatchInterrupts(StopRunningLoop);
    // Said once an interrupt ends the loop, so a Ctrl-C after it always
    // ends the program.
    std::fprintf(stderr, "%s: serving %s (Ctrl-C to stop)\n", kProgram,
                 url.c_str());
    loop.Run();
    console::CatchInterrupts();
    running_loop = nullptr;
    server->Stop();
  } catch (const std::exception& error) {
    // The loop is gone: an interrupt must no longer reach it.
    console::CatchInterrupts();
    running_loop = nullptr;
    return Fail(error.what());
  }
  // Only an interrupt ends the loop.
  return console::kInterruptedStatus;
}

// Makes a new site from a hand-written one, builds it once and says how
// many findings --check has.
int MoveIn(const console::Options& options) {
  const std::string& folder = options.init_folder;
  const moving_in::Moved moved =
      moving_in::MoveSiteIn(folder, options.from_folder);
  switch (moved.end) {
    case moving_in::Moved::End::kMoved:
      break;
    case moving_in::Moved::End::kNotEmpty:
      return Fail(folder +
                  " is not empty: a new site needs a new or empty folder");
    case moving_in::Moved::End::kNoPage:
      return Fail(options.from_folder +
                  " holds no page (*.html or *.htm): there is no site to "
                  "move in");
    case moving_in::Moved::End::kFailed:
      return Fail(moved.problem);
  }
  if (!options.quiet) {
    std::printf(
        "Made a new site in %s from %s: %zu pages and %zu other files in "
        "input/, templates/ and tarnwell.toml (the folders layout)\n",
        folder.c_str(), options.from_folder.c_str(), moved.pages, moved.files);
    std::fflush(stdout);
  }
  if (chdir(folder.c_str()) != 0) {
    return Fail("cannot enter folder " + folder + ": " + std::strerror(errno));
  }
  // The first build's summary, without a line per page.
  console::CatchInterrupts();
  const int no_log = open("/dev/null", O_WRONLY | O_CLOEXEC);
  console::LogWriter log(no_log);
  console::ConsoleBuild build(log, options.quiet,
                              TimeSettingsFor(QLocale::system()));
  const watch::BuildOutcome outcome = build.Run();
  log.Flush();
  if (no_log >= 0) close(no_log);
  if (outcome.end != watch::BuildOutcome::End::kCompleted) {
    return console::ExitStatus(outcome.end);
  }
  try {
    site::PosixFileSystem fs;
    const std::size_t findings =
        check::CheckSite(fs, [] {
          return std::make_unique<site::PosixFileSystem>();
        }).size();
    if (!options.quiet) {
      std::printf("%zu finding%s: see %s with: %s -C %s --check\n", findings,
                  findings == 1 ? "" : "s", findings == 1 ? "it" : "them",
                  kProgram, folder.c_str());
    }
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return 0;
}

// Creates a new site, ready to build.
int Init(const std::string& folder, bool quiet) {
  const starter::Created created = starter::CreateSite(folder);
  switch (created.end) {
    case starter::Created::End::kCreated:
      if (!quiet) {
        std::printf("Created a new site in %s; build it with: %s -C %s\n",
                    folder.c_str(), kProgram, folder.c_str());
      }
      return 0;
    case starter::Created::End::kNotEmpty:
      return Fail(folder +
                  " is not empty: a new site needs a new or empty folder");
    case starter::Created::End::kFailed:
      break;
  }
  return Fail(created.problem);
}

std::atomic<bool> publish_interrupted{false};

void InterruptPublish() { publish_interrupted = true; }

std::atomic<bool> check_interrupted{false};

void InterruptCheck() { check_interrupted = true; }

// After a completed build, sends output/ to the target the options name.
int Publish(const console::Options& options) {
  // The settings the build that just completed read.
  publish::SiteSettings settings;
  try {
    site::PosixFileSystem fs;
    if (const auto loaded = site::SitemapAndFeed::Load(fs)) {
      settings = loaded->settings();
    }
  } catch (const site::Error& error) {
    return Fail(site::ErrorLine(error));
  }
  upload::PublishOptions publish_options;
  publish_options.target = options.publish_target;
  publish_options.dry_run = options.dry_run;
  publish_options.max_deletes = options.max_deletes;
  publish_options.quiet = options.quiet;
  const char* home = std::getenv("HOME");
  publish_options.home = home != nullptr ? home : "";
  console::CatchInterrupts(InterruptPublish);
  return upload::RunPublish(settings, publish_options, publish_interrupted,
                            stdout, stderr);
}

int Run(const console::Options& options) {
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
    return Fail("cannot enter folder " + options.folder + ": " +
                std::strerror(errno));
  }
  if (options.check) {
    site::PosixFileSystem fs;
    const check::FindingLayout layout =
        options.check_json  ? check::FindingLayout::kJson
        : options.check_all ? check::FindingLayout::kEach
                            : check::FindingLayout::kGrouped;
    console::CatchInterrupts(InterruptCheck);
    const check::ExternalRun external = console::ExternalLinkRun(
        options.check_external, options.quiet, stderr, check_interrupted);
    return check::RunCheckCommand(
        fs, stdout, stderr, options.quiet,
        [] { return std::make_unique<site::PosixFileSystem>(); }, layout,
        &external);
  }
  if (!options.from_folder.empty()) return MoveIn(options);
  if (!options.init_folder.empty()) {
    return Init(options.init_folder, options.quiet);
  }
  if (options.rebuild && !ForgetRegister()) {
    return Fail(std::string("cannot remove ") + site::kRegisterFile + ": " +
                std::strerror(errno));
  }
  console::CatchInterrupts();
  console::LogWriter log(STDOUT_FILENO);
  console::ConsoleBuild build(log, options.quiet,
                              TimeSettingsFor(QLocale::system()));
  if (options.serve) return Serve(build, options);
  if (options.watch) return Watch(build, options);
  const watch::BuildOutcome outcome = build.Run();
  if (options.publish) {
    // A build that did not complete publishes nothing.
    if (build.log_failed() &&
        outcome.end != watch::BuildOutcome::End::kCancelled) {
      return kFailed;
    }
    if (outcome.end != watch::BuildOutcome::End::kCompleted) {
      return console::ExitStatus(outcome.end);
    }
    return Publish(options);
  }
  if (options.open && outcome.end == watch::BuildOutcome::End::kCompleted) {
    OpenSite().wait_for(kBrowserReportWait);
  }
  if (build.log_failed() &&
      outcome.end != watch::BuildOutcome::End::kCancelled) {
    return kFailed;
  }
  return console::ExitStatus(outcome.end);
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const console::ParsedArguments parsed = console::ParseArguments(arguments);
  switch (parsed.action) {
    case console::Action::kHelp:
      std::fputs(parsed.text.c_str(), stdout);
      return 0;
    case console::Action::kVersion:
      std::printf("%s %s\n", kProgram, TARNWELL_VERSION);
      return 0;
    case console::Action::kUsageError:
      return UsageError(parsed.text);
    case console::Action::kRun:
      break;
  }
  return Run(parsed.options);
}
