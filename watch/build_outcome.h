#ifndef TARNWELL_WATCH_BUILD_OUTCOME_H_
#define TARNWELL_WATCH_BUILD_OUTCOME_H_

#include <string>

namespace watch {

// How one build run ended, as a front end tells it to whoever listens.
struct BuildOutcome {
  enum class End { kCompleted, kStopped, kCancelled, kFailed };

  End end = End::kCompleted;
  // A stopped run's reason ("./input/ does not exist") or a failed run's
  // error message; empty for the other ends.
  std::string reason;
};

}  // namespace watch

#endif  // TARNWELL_WATCH_BUILD_OUTCOME_H_
