#include "console/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace console {
namespace {

// What xdg-open's exit statuses mean, as its manual gives them.
std::string StatusMeaning(int status) {
  switch (status) {
    case 1:
      return "error in its command line";
    case 2:
      return "the file does not exist";
    case 3:
      return "a required tool could not be found";
    case 4:
      return "the action failed";
  }
  return "unknown failure";
}

// The last line that is not empty in the first 64 KiB of the file `fd`.
std::string LastLine(int fd) {
  std::string text(64 * 1024, '\0');
  const ssize_t size = pread(fd, text.data(), text.size(), 0);
  text.resize(size > 0 ? size : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text.substr(text.rfind('\n') + 1);
}

// Why xdg-open ended as `status` (from waitpid) says, or "" if it opened
// the target; `errors` holds what it wrote on standard error.
std::string FailureOf(int status, int errors) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  const std::string said = LastLine(errors);
  if (!said.empty()) return said;
  if (WIFSIGNALED(status)) {
    return std::string("xdg-open was ended by the signal ") +
           strsignal(WTERMSIG(status));
  }
  return "xdg-open failed with status " + std::to_string(WEXITSTATUS(status)) +
         ": " + StatusMeaning(WEXITSTATUS(status));
}

// Starts xdg-open on `target` in a session of its own (so that a Ctrl-C
// for the build does not reach the browser), with the signals this program
// ignores or catches back at their defaults, nothing on standard input or
// output, and standard error into `errors`. Returns 0 or an errno.
int Spawn(const std::string& target, int errors, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSID);
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const int result = posix_spawnp(&pid, program.c_str(), &actions,
                                  &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

}  // namespace

std::shared_future<void> OpenInBrowser(
    const std::string& target,
    std::function<void(const std::string& reason)> report_failure) {
  std::promise<void> done;
  std::shared_future<void> ended = done.get_future().share();
  // Standard error goes to an unnamed file, not a pipe: the browser that
  // xdg-open starts inherits it and may write to it long after xdg-open
  // ended, when a pipe with no reader would end it with SIGPIPE.
  const int errors = memfd_create("xdg-open errors", MFD_CLOEXEC);
  if (errors == -1) {
    report_failure(std::string("cannot start xdg-open: ") +
                   std::strerror(errno));
    done.set_value();
    return ended;
  }
  pid_t pid = -1;
  if (const int error = Spawn(target, errors, pid); error != 0) {
    close(errors);
    report_failure(error == ENOENT
                       ? std::string("xdg-open was not found")
                       : std::string("cannot start xdg-open: ") +
                             std::strerror(error));
    done.set_value();
    return ended;
  }
  std::thread([pid, errors, report = std::move(report_failure),
               done = std::move(done)]() mutable {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (const std::string failure = FailureOf(status, errors);
        !failure.empty()) {
      report(failure);
    }
    close(errors);
    done.set_value();
  }).detach();
  return ended;
}

}  // namespace console
