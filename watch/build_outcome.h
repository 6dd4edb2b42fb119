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
  // A completed run that changed nothing but stylesheets published from
  // static/: a page shown in a browser needs only its stylesheets again.
  bool only_stylesheets = false;
};

}  // namespace watch

#endif  // TARNWELL_WATCH_BUILD_OUTCOME_H_
