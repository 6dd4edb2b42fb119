/*
 * Starts a program in a child process and gathers what it prints in two strings. The constructor
 * forks and leaves the parent holding the read ends of the pipes; ReadUntil drains them through
 * ReadSome, which sets a descriptor to -1 once its pipe ends. Finish reads until both are -1 and
 * waits for the exit only then, because a child that fills a pipe nobody reads would block and not
 * exit.
 */
#include "tests/support/build_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace site {
namespace {

constexpr auto kBound = std::chrono::seconds(30);

// Exit code 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : 128 + WTERMSIG(wait_status);
}

}  // namespace

BuildProgram::BuildProgram(const std::string& folder,
                           const std::vector<std::string>& args,
                           const Setup& setup) {
  int out[2] = {-1, -1};
  int err[2];
  // With O_CLOEXEC the pipe descriptors vanish at execv, while the copies dup2 makes on 1 and 2
  // lack the flag and stay open.
  if (setup.stdout_fd < 0 && pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_text{TARNWELL_BUILD_EXE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_text, which must not change again before execv.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = setup.environment;
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : out[1], 1);
    dup2(err[1], 2);
    for (std::string& setting : environment) putenv(setting.data());
    for (const auto& [resource, value] : setup.limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) _exit(127);
      // An ignored signal stays ignored across execv, so the write returns an error instead of
      // ending the program.
      if (resource == RLIMIT_FSIZE) signal(SIGXFSZ, SIG_IGN);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (setup.stdout_fd < 0) {
    // The parent must drop its write ends, or read would not report the end when the child exits.
    close(out[1]);
    out_fd_ = out[0];
  }
  close(err[1]);
  err_fd_ = err[0];
}

BuildProgram::~BuildProgram() {
  // Once exited_ is set the pid has been reaped and may belong to another process, so it must not
  // be signalled.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool BuildProgram::ReadSome(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout or an interrupted poll counts as true, so the caller tries again. poll skips a
  // descriptor of -1 and leaves its revents at 0.
  if (poll(fds, 2, timeout_ms) <= 0) return true;
  std::string* texts[2] = {&out_, &err_};
  int* fd_of[2] = {&out_fd_, &err_fd_};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t n = read(*fd_of[i], buffer, sizeof buffer);
    if (n > 0) {
      texts[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(*fd_of[i]);
      *fd_of[i] = -1;
    }
  }
  return true;
}

bool BuildProgram::ReadUntil(
    const std::function<bool(const std::string&, const std::string&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!done(out_, err_)) {
    // Short slices of 100 ms let the deadline be checked even while the program prints nothing.
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
      return done(out_, err_);
    }
  }
  return true;
}

bool BuildProgram::WaitForExit() {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!exited_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = StatusOf(status);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return exited_;
}

ProgramResult BuildProgram::Finish() {
  ReadUntil([this](const std::string&, const std::string&) {
    return out_fd_ < 0 && err_fd_ < 0;
  });
  WaitForExit();
  return {status_, out_, err_};
}

ProgramResult RunBuildProgram(
    const std::string& folder, const std::vector<std::string>& args,
    const std::function<void(pid_t, int)>& while_running) {
  BuildProgram program(folder, args);
  if (while_running) while_running(program.pid(), program.out_fd());
  return program.Finish();
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Matches do not overlap: "aa" is found once in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace site
