#ifndef TARNWELL_CONSOLE_OPTIONS_H_
#define TARNWELL_CONSOLE_OPTIONS_H_

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace console {

// What the command line asks tarnwell-build to do.
struct Options {
  std::string folder;  // -C DIR: the site's folder; empty for the current one
  bool quiet = false;
  bool rebuild = false;
  bool watch = false;
  // -v: a watch prints every build's whole log, not only the first one's.
  bool verbose = false;
  bool open = false;
  // --serve[=PORT]: serve output/ with live reload while watching.
  bool serve = false;
  int port = 8180;   // the first port tried; 0 lets the system choose
  std::string bind;  // --bind ADDR: the one address listened on
  // --allow-host NAME, repeatable: more names the preview answers to.
  std::vector<std::string> allowed_hosts;
  bool check = false;  // --check: report what would go wrong, build nothing
  bool check_all = false;   // --all: with --check, every finding on its line
  bool check_json = false;  // --json: with --check, one JSON line a finding
  // --external / --no-external: with --check, ask other web sites whether
  // the site's links to them hold; unset, tarnwell.toml's [check] external.
  std::optional<bool> check_external;
  std::string init_folder;  // --init DIR: the folder of a new site
  std::string from_folder;  // --from SITE: the hand-written site it takes
  // --publish [NAME]: build, then send output/ to the [publish] target, or
  // to [publish.NAME].
  bool publish = false;
  std::string publish_target;
  bool dry_run = false;  // --dry-run: with --publish, only say what it would do
  int max_deletes = -1;  // --max-deletes N: with --publish, allow N removals
};

// What to do after parsing: run with the options, or print `text` and exit.
enum class Action { kRun, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Action action = Action::kRun;
  Options options;
  // The help or version text for stdout, or the usage error's problem.
  std::string text;
};

// Parses the program's arguments (without the program's name). Long options
// take their value as "--directory DIR" or "--directory=DIR", short ones as
// "-C DIR", "-CDIR" or "-C=DIR"; "--" ends the options. Never throws: a
// problem comes back as kUsageError with a message such as "Unknown option
// 'bogus'.".
ParsedArguments ParseArguments(const QStringList& arguments);

}  // namespace console

#endif  // TARNWELL_CONSOLE_OPTIONS_H_
