#ifndef TARNWELL_CONSOLE_INTERRUPTS_H_
#define TARNWELL_CONSOLE_INTERRUPTS_H_

namespace console {

// Exit status of a run ended by an interrupt.
inline constexpr int kInterruptedStatus = 130;

// Makes SIGINT and SIGTERM the console's cancel button: the first one asks
// the running build to cancel at its next check (ConsoleHost::RequestCancel)
// and then calls `also` (null for nothing; it must be safe in a signal
// handler); a second one ends the process at once with status 130. Also
// ignores SIGPIPE, so that a closed pipe shows as a failed write.
void CatchInterrupts(void (*also)() = nullptr);

}  // namespace console

#endif  // TARNWELL_CONSOLE_INTERRUPTS_H_
