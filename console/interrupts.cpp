#include "console/interrupts.h"

#include <unistd.h>

#include <csignal>

#include "console/console_host.h"

namespace console {
namespace {

void (*also_on_interrupt)() = nullptr;

void OnInterrupt(int) {
  // A user who asks twice does not want to wait for the next check (which a
  // blocked read or write may put off indefinitely).
  if (ConsoleHost::RequestCancel()) _exit(kInterruptedStatus);
  if (also_on_interrupt != nullptr) also_on_interrupt();
}

}  // namespace

void CatchInterrupts(void (*also)()) {
  also_on_interrupt = also;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;  // a write blocked on a full pipe resumes
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace console
