#ifndef TARNWELL_WINDOW_COMMAND_LINE_H_
#define TARNWELL_WINDOW_COMMAND_LINE_H_

#include <optional>

#include <QString>
#include <QStringList>

// What the command line of tarnwell asks for.
struct CommandLine {
  enum class Action {
    kOpenWindow,  // open the window, in `folder` when one is given
    kShowHelp,    // print `text` on standard output and end
    kShowVersion, // likewise
    kUsageError,  // print `text` on standard error and end with status 2
  };
  Action action = Action::kOpenWindow;
  // DIR: the site folder to enter before the window opens.
  std::optional<QString> folder;
  // --choose: ask for the site folder when no DIR is given.
  bool choose = false;
  // The help, the version line or the usage error, ending in a newline.
  QString text;
};

// Reads `arguments` (the program's name first). Needs no application
// object, so that --help and --version work without a display. Qt's own
// options (-platform, -display, -style and the like) are accepted and left
// for the application object.
CommandLine ParseCommandLine(const QStringList& arguments);

#endif  // TARNWELL_WINDOW_COMMAND_LINE_H_
