/*
 * Turns the argument list into a ParsedArguments: an action, the options and a message. One table
 * of rows drives it all: the parser learns its options from it, the help is printed from it, and
 * each row's function writes the value given into Options. Those functions cannot report a
 * problem, so a bad value is stored as a mark (port -1, an empty bind, max_deletes -2) and
 * ParseArguments looks for the marks once every row has been applied. The checks that follow look
 * for options that need or exclude each other, and the first problem found is the one reported.
 */
#include "console/options.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

namespace console {
namespace {

// Shown in the help, and also passed to the parser as the first argument, which it skips.
constexpr char kProgram[] = "tarnwell-build";
// The port for a bare --serve. The default of Options::port and the help text of --serve spell out
// the same number, so a change here has to be made in those two places as well.
constexpr int kDefaultPort = 8180;

// One option of the command line: its names, value and help, and what it
// sets. A new option is one more row here and, if it needs one, one more
// field of Options.
struct Row {
  // The long name has to come last in the list of names, because ParseArguments looks the option
  // up by names().last(). A non-empty value name makes the option take a value; without one it is
  // a flag.
  QCommandLineOption option;
  // Receives the option's value (empty for a flag); null for help and
  // version, which the parser answers itself.
  std::function<void(Options&, const QString&)> apply;
};

// encodeName gives the bytes the file system uses for the name, where toStdString on the QString
// itself would always give UTF-8. Use this for folders and ToText for messages.
std::string PathText(const QString& value) {
  return QFile::encodeName(value).toStdString();
}

// A port number from 0 to 65535, or -1.
int PortNumber(const QString& value) {
  // toInt clears ok for an empty value, for other text and for a number too large for an int, so
  // none of these reaches the comparison with 65535.
  bool ok = false;
  const int port = value.toInt(&ok, 10);
  // toInt also accepts a sign and surrounding spaces, so "+80" or "-5" would pass it. Asking for
  // digits alone refuses them, and makes a separate test for negative numbers unnecessary.
  const bool digits = std::all_of(value.begin(), value.end(),
                                  [](QChar c) { return c.isDigit(); });
  // "0" gives 0, which is a valid port here, "65535" gives 65535, and "65536" and "80a" give -1.
  return ok && digits && port <= 65535 ? port : -1;
}

// Whether `value` follows a bare "--serve" among the options, as a port
// given without its '=' does.
bool PortAfterServe(const QStringList& arguments, const QString& value) {
  // Looks at neighbouring pairs of the arguments as they were typed, before a bare "--serve" is
  // rewritten, so i starts at the second one.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    // Everything after "--" is a plain word, so a "--serve" found there is not the option.
    if (arguments[i - 1] == "--") return false;
    if (arguments[i - 1] == "--serve" && arguments[i] == value) {
      // The hint is only useful for a real port: "--serve 8391" gives true, "--serve pages" gives
      // false and leaves the plain message.
      return PortNumber(value) != -1;
    }
  }
  return false;
}

// The address --bind names, an IPv6 one without its brackets ("[::1]");
// empty for an address the system would read in a short numeric form ("0",
// "127.1"), which would listen on an address other than the one printed.
std::string BindAddress(const QString& value) {
  std::string address = value.toStdString();
  // Large enough for both families: inet_pton writes 4 bytes for AF_INET and 16 for AF_INET6. Only
  // its return value is used.
  in6_addr parsed;
  // The size test makes sure that something is left between the brackets.
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1 ? address : "";
  }
  // inet_pton takes an IPv4 address only with all four numbers, so a short form such as "127.1"
  // falls through to the test below.
  if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1 ||
      ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1) {
    return address;
  }
  in_addr short_form;
  return ::inet_aton(address.c_str(), &short_form) == 0 ? address : "";
}

// The order of the rows is the order of the help, and also the order in which the options are
// applied, whatever their order on the command line. A line break in a description starts a new
// line of the help, so the texts are wrapped by hand.
std::vector<Row> OptionTable() {
  return {
      {QCommandLineOption({"C", "directory"}, "build the site in DIR", "DIR"),
       [](Options& o, const QString& v) { o.folder = PathText(v); }},
      {QCommandLineOption({"q", "quiet"},
                          "print neither the log nor the summary; errors "
                          "and\nthe reason of a stop still go to standard "
                          "error"),
       [](Options& o, const QString&) { o.quiet = true; }},
      {QCommandLineOption("rebuild",
                          "remove data.txt first, so that every page is "
                          "rebuilt"),
       [](Options& o, const QString&) { o.rebuild = true; }},
      {QCommandLineOption("watch",
                          "build, then build again whenever a page, category "
                          "or\ntemplate changes, or a file of static/; Ctrl-C "
                          "ends it"),
       [](Options& o, const QString&) { o.watch = true; }},
      {QCommandLineOption({"v", "verbose"},
                          "with --watch or --serve, print the whole log of "
                          "every\nbuild (after the first one they print only "
                          "the\npages they rebuild)"),
       [](Options& o, const QString&) { o.verbose = true; }},
      {QCommandLineOption("open",
                          "open output/index.html in the desktop's browser "
                          "after\nthe build"),
       [](Options& o, const QString&) { o.open = true; }},
      {QCommandLineOption("serve",
                          "build, serve output/ with live reload at\n"
                          "http://127.0.0.1:8180/ (or PORT, or the next free "
                          "one)\nand watch as --watch does; with --open, open "
                          "it",
                          "PORT"),
       [](Options& o, const QString& v) {
         o.serve = true;
         // The value is empty for a bare "--serve", which ParseArguments rewrites to "--serve=".
         // "--serve=0" keeps 0, and "--serve=abc" stores -1, which is reported after all rows are
         // applied.
         o.port = v.isEmpty() ? kDefaultPort : PortNumber(v);
       }},
      {QCommandLineOption("bind",
                          "with --serve, listen on ADDR instead of\n127.0.0.1 "
                          "and ::1 (0.0.0.0: every IPv4 address,\n"
                          ":: every address)",
                          "ADDR"),
       [](Options& o, const QString& v) { o.bind = BindAddress(v); }},
      {QCommandLineOption("allow-host",
                          "with --serve, answer requests for NAME too\n"
                          "(repeatable); the preview answers only its\n"
                          "own addresses and localhost, so that no other\n"
                          "site's page can read it: with --bind 0.0.0.0,\n"
                          "give the name the other machines use",
                          "NAME"),
       [](Options& o, const QString& v) {
         // Called once for each --allow-host, so the names add up, where the other options with a
         // value overwrite the earlier one.
         o.allowed_hosts.push_back(v.toStdString());
       }},
      {QCommandLineOption("check",
                          "build nothing; print what would go wrong on the\n"
                          "published site, one finding per line, and write\n"
                          "nothing to the site"),
       [](Options& o, const QString&) { o.check = true; }},
      {QCommandLineOption("all",
                          "with --check, print every finding, not one line "
                          "for\nlike findings"),
       [](Options& o, const QString&) { o.check_all = true; }},
      {QCommandLineOption("json",
                          "with --check, print each finding as one line of "
                          "JSON"),
       [](Options& o, const QString&) { o.check_json = true; }},
      {QCommandLineOption("external",
                          "with --check, also ask other web sites whether\n"
                          "the links to them lead somewhere (answers are\n"
                          "kept a day in ~/.cache/tarnwell/)"),
       [](Options& o, const QString&) { o.check_external = true; }},
      {QCommandLineOption("no-external",
                          "with --check, leave links to other web sites\n"
                          "alone, though tarnwell.toml asks for them"),
       [](Options& o, const QString&) { o.check_external = false; }},
      {QCommandLineOption("init",
                          "create a new site in DIR (a new or empty folder): "
                          "the\ntemplates, a sample page and a README.txt",
                          "DIR"),
       [](Options& o, const QString& v) { o.init_folder = PathText(v); }},
      {QCommandLineOption("from",
                          "with --init, make the new site from the hand-"
                          "written\nsite in SITE (the folder published "
                          "today): its\nfiles go to input/ as they are, in "
                          "the folders\nlayout; SITE is only read",
                          "SITE"),
       [](Options& o, const QString& v) { o.from_folder = PathText(v); }},
      {QCommandLineOption(
           "publish",
           "build, then send output/ to the server tarnwell.toml\n"
           "names in [publish] (or in [publish.NAME] for\n"
           "--publish NAME): changed files only"),
       [](Options& o, const QString&) { o.publish = true; }},
      {QCommandLineOption("dry-run",
                          "with --publish, list what it would send and\n"
                          "remove, and send nothing"),
       [](Options& o, const QString&) { o.dry_run = true; }},
      {QCommandLineOption("max-deletes",
                          "with --publish, allow this one run to remove up\n"
                          "to N files from the server",
                          "N"),
       [](Options& o, const QString& v) {
         bool ok = false;
         const int n = v.toInt(&ok);
         // -1 is the default of Options and means that the option was not given, so an invalid
         // number needs a mark of its own: "0" gives 0, while "-3" and "many" give -2, which
         // ParseArguments turns into a usage error.
         o.max_deletes = ok && n >= 0 ? n : -2;
       }},
      {QCommandLineOption({"h", "help"}, "show this help and exit"), nullptr},
      {QCommandLineOption("version", "show the version and exit"), nullptr},
  };
}

// "  -C, --directory DIR" for the help's first column.
std::string OptionNames(const QCommandLineOption& option) {
  std::string names;
  for (const QString& name : option.names()) {
    if (!names.empty()) names += ", ";
    // The length of the name decides the dashes: "C" becomes "-C" and "directory" becomes
    // "--directory".
    names += (name.size() == 1 ? "-" : "--") + name.toStdString();
  }
  if (option.names().contains("serve")) {
    names += "[=PORT]";  // an optional value, taken only after '='
  } else if (!option.valueName().isEmpty()) {
    names += " " + option.valueName().toStdString();
  }
  return names;
}

std::string HelpText(const std::vector<Row>& table) {
  // The width of the column of names, and so the indent of each further line of a description.
  constexpr std::size_t kColumn = 24;
  std::string text =
      std::string("Usage: ") + kProgram + " [OPTION]...\n" +
      "Builds the site in the current folder, or in DIR: the pages of\n"
      "input/<category>/ wrapped in the templates of templates/, written to\n"
      "output/ with an index page. Only new or changed pages are rebuilt.\n"
      "The files of static/ are published to output/ at the same path.\n"
      "After the run a summary goes to standard error.\n"
      "\n"
      "Options:\n";
  for (const Row& row : table) {
    std::string names = "  " + OptionNames(row.option);
    // Pads the names to the column, but leaves at least two spaces after names that are too long
    // for it. "  -C, --directory DIR" has 21 characters: the larger of 23 and 24 is 24, so three
    // spaces follow.
    names.resize(std::max(names.size() + 2, kColumn), ' ');
    text += names;
    for (const QChar c : row.option.description()) {
      // Converts one character at a time, which works for descriptions in Latin-1 only; the table
      // uses plain ASCII.
      text += c.toLatin1();
      if (c == '\n') text += std::string(kColumn, ' ');
    }
    text += '\n';
  }
  text +=
      "\n"
      "Start a new site with '" +
      std::string(kProgram) +
      " --init my-site', then build it\n"
      "with '" +
      kProgram +
      " -C my-site'.\n"
      "\n"
      "Exit status: 0 built, 1 stopped (no input or templates folder, no\n"
      "category), 2 error (or a usage error), 130 interrupted.\n"
      "With --check: 0 no findings (or only unverified links), 1 findings,\n"
      "2 error, 130 interrupted.\n"
      "With --publish: 0 published, 1 stopped, 2 error, 130 interrupted.\n";
  return text;
}

std::string ToText(const QString& text) { return text.toStdString(); }

}  // namespace

ParsedArguments ParseArguments(const QStringList& arguments) {
  // Kept until the end, since the same rows feed the parser, the help and the loop that fills the
  // options.
  const std::vector<Row> table = OptionTable();
  QCommandLineParser parser;
  for (const Row& row : table) parser.addOption(row.option);
  ParsedArguments parsed;
  // The parser knows no optional values: a bare "--serve" becomes
  // "--serve=", which asks for the default port.
  QStringList given = arguments;
  // Only this copy is changed. The original arguments are still needed below, to see which word
  // directly follows "--publish" or "--serve".
  for (QString& argument : given) {
    // After "--" a "--serve" is a positional word and has to stay as it was typed.
    if (argument == "--") break;
    if (argument == "--serve") argument = "--serve=";
  }
  // The parser skips the first argument as the program's name.
  if (!parser.parse(QStringList{kProgram} + given)) {
    // parse, unlike process, returns its failure instead of ending the program, so an unknown
    // option or a missing value comes back as a message.
    parsed.action = Action::kUsageError;
    parsed.text = ToText(parser.errorText());
    return parsed;
  }
  // Answered before the words and combinations are checked, so "--help --check --serve" still
  // shows the help. Only a command line the parser itself refuses gets no help.
  if (parser.isSet("help")) {
    parsed.action = Action::kHelp;
    parsed.text = HelpText(table);
    return parsed;
  }
  if (parser.isSet("version")) {
    // Only the action is set here; text stays empty.
    parsed.action = Action::kVersion;
    return parsed;
  }
  QStringList positional = parser.positionalArguments();
  // "--publish NAME": the one word after it names the target.
  if (parser.isSet("publish") && !positional.isEmpty()) {
    // To the parser --publish is a flag, so its NAME arrives as a positional word. Its place in
    // the original arguments tells whether it belongs to the option: "--publish staging" sets the
    // target, while in "staging --publish" nothing follows the option and the word is reported as
    // unexpected.
    const qsizetype at = arguments.indexOf("--publish");
    if (at >= 0 && at + 1 < arguments.size() &&
        arguments[at + 1] == positional.first()) {
      // Taking the word out of the list leaves any further word to be refused below.
      parsed.options.publish_target = ToText(positional.takeFirst());
    }
  }
  // No other option leaves a word over, so whatever remains here is an error.
  if (!positional.isEmpty()) {
    const QString unexpected = positional.first();
    parsed.action = Action::kUsageError;
    parsed.text = "Unexpected argument '" + ToText(unexpected) + "'.";
    // "--serve 8391": the port takes an '='.
    if (PortAfterServe(arguments, unexpected)) {
      parsed.text +=
          " The port is given as '--serve=" + ToText(unexpected) + "'.";
    }
    return parsed;
  }
  for (const Row& row : table) {
    // The long name. The parser treats all names of an option alike, so this finds a "-C" as well.
    const QString name = row.option.names().last();
    // Help and version have no function to call, and an option that was not given leaves the
    // default of its field.
    if (!row.apply || !parser.isSet(name)) continue;
    if (row.option.valueName().isEmpty()) {
      row.apply(parsed.options, QString());
      continue;
    }
    // Each value in order: the last one of a single option wins, a
    // repeatable option keeps them all.
    for (const QString& value : parser.values(name)) {
      // "-C a -C b" leaves "b" as the folder, while two --allow-host values are both kept.
      row.apply(parsed.options, value);
    }
  }
  Options& options = parsed.options;
  // No problem has been found up to this point, so this chain needs no test of the action. The
  // later checks do need one, or they would replace an earlier message with their own.
  if (options.serve && options.port == -1) {
    parsed.action = Action::kUsageError;
    // value gives the last of several values, which is also the one that was applied and found
    // invalid.
    parsed.text = "Invalid port '" + ToText(parser.value("serve")) +
                  "' for --serve: a number from 0 to 65535.";
  } else if (!options.serve && parser.isSet("bind")) {
    parsed.action = Action::kUsageError;
    parsed.text = "Option '--bind' needs '--serve'.";
  } else if (!options.serve && parser.isSet("allow-host")) {
    parsed.action = Action::kUsageError;
    parsed.text = "Option '--allow-host' needs '--serve'.";
  } else if (parser.isSet("bind") && options.bind.empty()) {
    // An empty bind is the mark BindAddress leaves, and also what "--bind=" gives. It is told
    // apart from no --bind at all by isSet.
    parsed.action = Action::kUsageError;
    parsed.text = "Invalid address '" + ToText(parser.value("bind")) +
                  "' for --bind: an IPv4 address in full (127.0.0.1, or "
                  "0.0.0.0 for every one), an IPv6 address (::1, [::1], or "
                  ":: for every address) or a host name.";
  }
  // How the check prints its findings means nothing to a build.
  for (const char* layout : {"all", "json", "external", "no-external"}) {
    // The test of the action keeps the first message when several of these options are given
    // without --check.
    if (parsed.action == Action::kRun && !options.check &&
        parser.isSet(layout)) {
      parsed.action = Action::kUsageError;
      parsed.text = std::string("Option '--") + layout + "' needs '--check'.";
    }
  }
  if (parsed.action == Action::kRun && parser.isSet("external") &&
      parser.isSet("no-external")) {
    // Both rows write check_external, and the order of the table, not that of the command line,
    // would decide which one holds.
    parsed.action = Action::kUsageError;
    parsed.text =
        "Options '--external' and '--no-external' contradict each other.";
  }
  // The check writes nothing, so it takes no option that builds or writes.
  for (const char* other : {"rebuild", "watch", "open", "serve"}) {
    // --publish and --init exclude --check too; their own checks further down report that.
    if (parsed.action == Action::kRun && options.check && parser.isSet(other)) {
      parsed.action = Action::kUsageError;
      parsed.text =
          std::string("Option '--check' cannot be combined with '--") + other +
          "'.";
    }
  }
  if (parsed.action == Action::kRun) {
    for (const char* with : {"dry-run", "max-deletes"}) {
      if (!options.publish && parser.isSet(with)) {
        parsed.action = Action::kUsageError;
        parsed.text = std::string("Option '--") + with + "' needs '--publish'.";
        // The action is tested outside this loop, so stopping here is what keeps the first
        // message.
        break;
      }
    }
  }
  // Tested after the need for --publish, so "--max-deletes x" on its own is told about the missing
  // --publish first.
  if (parsed.action == Action::kRun && options.max_deletes == -2) {
    parsed.action = Action::kUsageError;
    parsed.text = "Invalid number '" + ToText(parser.value("max-deletes")) +
                  "' for --max-deletes: a whole number from 0 up.";
  }
  if (parsed.action == Action::kRun && options.publish) {
    // --rebuild and --open are not in the list, so they may go with --publish.
    for (const char* other : {"check", "watch", "serve", "init"}) {
      if (parser.isSet(other)) {
        parsed.action = Action::kUsageError;
        parsed.text =
            std::string("Option '--publish' cannot be combined with '--") +
            other + "'.";
        break;
      }
    }
  }
  // An empty name would make the new site in the current folder, which is
  // what a run without --init builds.
  if (parsed.action == Action::kRun && parser.isSet("init") &&
      options.init_folder.empty()) {
    // Reached for "--init=" or an empty argument. Past this point an empty init_folder means that
    // --init was not given, and the checks below rely on that.
    parsed.action = Action::kUsageError;
    parsed.text = "Option '--init' needs the name of a folder.";
  }
  if (parsed.action == Action::kRun && parser.isSet("from") &&
      (options.init_folder.empty() || options.from_folder.empty())) {
    parsed.action = Action::kUsageError;
    // "--from=" gets the first message even when --init is missing too; "--from old" without
    // --init gets the second.
    parsed.text = options.from_folder.empty()
                      ? "Option '--from' needs the folder of a site."
                      : "Option '--from' goes with '--init DIR'.";
  }
  // A new site is made, not built.
  if (parsed.action == Action::kRun && !options.init_folder.empty()) {
    // --publish needs no entry here, because its own check above has already refused it together
    // with --init.
    for (const char* other : {"rebuild", "watch", "open", "serve", "check"}) {
      if (parser.isSet(other)) {
        parsed.action = Action::kUsageError;
        parsed.text =
            std::string("Option '--init' cannot be combined with '--") + other +
            "'.";
        break;
      }
    }
  }
  // The options agree with each other only if the action is still kRun. After a usage error they
  // may be half filled or hold one of the marks.
  return parsed;
}

}  // namespace console
