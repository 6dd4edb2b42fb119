#ifndef TARNWELL_WINDOW_SITE_FOLDER_H_
#define TARNWELL_WINDOW_SITE_FOLDER_H_

#include <functional>
#include <optional>

#include <QString>

#include "window/command_line.h"

class QSettings;

// Makes `folder` the working folder, where the build runs. Returns nothing
// on success, else the message for standard error, naming the folder and
// the system's reason ("tarnwell: cannot enter folder x: No such file or
// directory").
std::optional<QString> EnterSiteFolder(const QString& folder);

// Asks the user for a folder, starting at `start`; returns the folder
// chosen, or an empty string when the user cancelled.
using FolderQuestion = std::function<QString(const QString& start)>;

// The question as the program asks it: a folder dialog.
QString AskWithFolderDialog(const QString& start);

// What start-up does about the site folder once the application exists.
struct FolderStep {
  enum class Kind {
    kStay,   // build where the program is: no --choose, or DIR was given
    kEnter,  // enter `folder`, which the user chose
    kQuit,   // the user cancelled: end the program
  };
  Kind kind = Kind::kStay;
  QString folder;
};

// With --choose and no DIR, asks `ask` for the site folder, starting at the
// one chosen last, which `settings` keeps; a folder chosen is kept there
// for the next time. Otherwise asks nothing.
FolderStep ChooseSiteFolder(const CommandLine& command, QSettings& settings,
                            const FolderQuestion& ask);

// For the working folder, when it is no site (it lacks input/ or
// templates/): what it lacks and how to make a site, for the log at once,
// before a build says it. Nothing for a site.
std::optional<QString> NotASiteNote();

#endif  // TARNWELL_WINDOW_SITE_FOLDER_H_
