/*
 * Turns the argument list into a CommandLine and leaves all printing and exiting to the caller.
 * The program's own options and a table of Qt's go into one parser. The result is then settled in
 * a fixed order: a parse error first, then help, then version, and last the check for a surplus
 * folder. Each early result carries its finished text.
 */
#include "window/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

constexpr char kProgram[] = "tarnwell";

// Read with fromLatin1(), one character per byte, so it has to stay ASCII: a UTF-8 dash would show
// as three stray characters.
constexpr char kDescription[] =
    "Opens the window that builds the site in the current folder, or in\n"
    "DIR: the pages of input/<category>/ wrapped in the templates of\n"
    "templates/, written to output/ with an index page. Only new or changed\n"
    "pages are rebuilt. Qt's standard options, such as -platform and\n"
    "-display, are passed to Qt.\n"
    "\n"
    "Exit status: 0, or 2 when the command line is wrong or DIR cannot be\n"
    "entered.";

// Qt's own options that the application object takes out of argv (see
// QGuiApplication and QApplication), with whether they take a value. They
// are accepted here and not shown in the help.
struct QtOption {
  const char* name;
  bool takes_value;
};
// A wrong flag here shifts the arguments: were "platform" marked false, "-platform offscreen"
// would leave "offscreen" to be taken as DIR.
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},    {"display", true},
    {"geometry", true},   {"style", true},
    {"stylesheet", true}, {"reverse", false},
    {"widgetcount", false},
};

CommandLine UsageError(const QString& problem) {
  CommandLine command;
  command.action = CommandLine::Action::kUsageError;
  // One arg() call fills both places in a single pass, so a "%1" typed by the user inside
  // `problem` is not replaced in turn.
  command.text =
      QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
          .arg(QLatin1String(kProgram), problem);
  return command;
}

// The parser's help with the program's name in its first line, which the
// parser takes from the application object.
QString HelpText(const QCommandLineParser& parser) {
  const QString help = parser.helpText();
  const qsizetype end_of_usage = help.indexOf(QLatin1Char('\n'));
  // The cut keeps the newline itself, so the new first line joins the rest of the help unchanged.
  return QStringLiteral("Usage: %1 [options] [DIR]")
             .arg(QLatin1String(kProgram)) +
         help.mid(end_of_usage);
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-platform" is one option, as Qt reads it, not "-p -l -a ...".
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version(
      QStringLiteral("version"), QStringLiteral("Show the version and exit."));
  const QCommandLineOption choose(
      QStringLiteral("choose"),
      QStringLiteral("Before the window opens, ask for the site folder, "
                     "starting at the folder chosen last. Not asked when DIR "
                     "is given."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(choose);
  for (const QtOption& qt_option : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt_option.name));
    // A value name is what makes the parser expect a value; an option without one is a plain
    // switch.
    if (qt_option.takes_value) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(
      QStringLiteral("DIR"),
      QStringLiteral("The site folder to build in; the current folder when "
                     "none is given."),
      QStringLiteral("[DIR]"));

  // parse() only reports a failure, where process() would print and end the program itself.
  if (!parser.parse(arguments)) return UsageError(parser.errorText());
  CommandLine command;
  // Help is looked at before version and before the folder count, so "--help a b" shows the help,
  // but an unknown option beside --help has already failed above.
  if (parser.isSet(help)) {
    command.action = CommandLine::Action::kShowHelp;
    command.text = HelpText(parser);
    return command;
  }
  if (parser.isSet(version)) {
    command.action = CommandLine::Action::kShowVersion;
    command.text = QStringLiteral("%1 %2\n").arg(
        QLatin1String(kProgram), QStringLiteral(TARNWELL_VERSION));
    return command;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    return UsageError(
        QStringLiteral("unexpected argument '%1'").arg(positional[1]));
  }
  // With no DIR the folder stays unset rather than empty. `choose` is recorded even beside a DIR,
  // so the caller has to give the folder precedence.
  if (!positional.isEmpty()) command.folder = positional[0];
  command.choose = parser.isSet(choose);
  return command;
}
