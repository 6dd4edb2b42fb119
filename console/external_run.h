#ifndef TARNWELL_CONSOLE_EXTERNAL_RUN_H_
#define TARNWELL_CONSOLE_EXTERNAL_RUN_H_

#include <atomic>
#include <cstdio>
#include <optional>

#include "check/check_command.h"

namespace console {

// The part of --check that asks other web sites about the site's links,
// when `asked` says so (unset: tarnwell.toml's [check] external). On a
// terminal, and unless `quiet`, one line on `err` tells how far it got;
// after it, a line sums up what was asked and what the cache answered.
// Setting `stop` ends it early.
check::ExternalRun ExternalLinkRun(std::optional<bool> asked, bool quiet,
                                   std::FILE* err,
                                   const std::atomic<bool>& stop);

}  // namespace console

#endif  // TARNWELL_CONSOLE_EXTERNAL_RUN_H_
