#ifndef TARNWELL_TESTS_SUPPORT_BUILD_PROGRAM_H_
#define TARNWELL_TESTS_SUPPORT_BUILD_PROGRAM_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace site {

// How a run of tarnwell-build ended and what it printed.
struct ProgramResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// tarnwell-build (TARNWELL_BUILD_EXE) running in a folder, with its standard
// output and standard error on pipes this object reads. Waits are bounded
// (30 s) so that a hung program fails its test instead of hanging it.
class BuildProgram {
 public:
  struct Setup {
    // A descriptor to give the program as standard output instead of a
    // pipe read here; this object does not close it.
    int stdout_fd = -1;
    // "NAME=value" settings added to the program's environment.
    std::vector<std::string> environment;
    // Limits set on the program (setrlimit), as resource and value. Under a
    // file size limit a longer write fails with EFBIG, as one on a full
    // disk fails.
    std::vector<std::pair<int, rlim_t>> limits;
  };

  BuildProgram(const std::string& folder, const std::vector<std::string>& args,
               const Setup& setup);
  BuildProgram(const std::string& folder, const std::vector<std::string>& args)
      : BuildProgram(folder, args, Setup()) {}
  BuildProgram(const BuildProgram&) = delete;
  BuildProgram& operator=(const BuildProgram&) = delete;
  // Kills the program if it still runs.
  ~BuildProgram();

  pid_t pid() const { return pid_; }
  // The read end of the standard output pipe (-1 with Setup::stdout_fd).
  int out_fd() const { return out_fd_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Reads what the program prints until `done(out, err)` holds; false if
  // the program's outputs closed or the wait's bound passed first.
  bool ReadUntil(
      const std::function<bool(const std::string&, const std::string&)>& done);
  // Waits for the program's end without reading standard output; false if
  // it is still running when the bound passes.
  bool WaitForExit();
  // Reads everything that is left, waits for the end and reports it.
  ProgramResult Finish();

 private:
  // Reads what is ready within `timeout_ms`; false once both outputs closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  bool exited_ = false;
  int status_ = -1;
};

// Runs tarnwell-build in `folder` to its end. `while_running` may act on it
// first; it gets the program's pid and the read end of its standard output.
ProgramResult RunBuildProgram(
    const std::string& folder, const std::vector<std::string>& args,
    const std::function<void(pid_t, int)>& while_running = {});

// The number of times `part` occurs in `text`.
int CountOf(const std::string& text, const std::string& part);

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_BUILD_PROGRAM_H_
