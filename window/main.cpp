// tarnwell: the window that builds the site in the working folder, or in
// the folder given on the command line or chosen at start.

#include <clocale>
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "window/command_line.h"
#include "window/display_guard.h"
#include "window/main_window.h"
#include "window/site_folder.h"

namespace {

constexpr int kUsageError = 2;

int Print(std::FILE* stream, const QString& text, int status) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command line is read before the application object exists: help,
  // version and a wrong folder need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine command = ParseCommandLine(arguments);
  switch (command.action) {
    case CommandLine::Action::kShowHelp:
    case CommandLine::Action::kShowVersion:
      return Print(stdout, command.text, 0);
    case CommandLine::Action::kUsageError:
      return Print(stderr, command.text, kUsageError);
    case CommandLine::Action::kOpenWindow:
      break;
  }
  if (command.folder) {
    if (const std::optional<QString> error = EnterSiteFolder(*command.folder)) {
      return Print(stderr, *error, kUsageError);
    }
  }

  // QApplication takes its own options (-platform, -display) out of argv.
  // Without a display the guard ends the program with a message.
  std::optional<DisplayGuard> guard(std::in_place);
  QApplication app(argc, argv);
  guard.reset();
  // QApplication sets the C locale from the environment; number formatting
  // stays that of "C".
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Tarnwell"));
  QApplication::setDesktopFileName(QStringLiteral("org.tarnwell.Tarnwell"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarnwell.svg")));

  QSettings settings(QStringLiteral("tarnwell"), QStringLiteral("tarnwell"));
  const FolderStep step =
      ChooseSiteFolder(command, settings, AskWithFolderDialog);
  switch (step.kind) {
    case FolderStep::Kind::kQuit:
      return 0;
    case FolderStep::Kind::kEnter:
      if (const std::optional<QString> error = EnterSiteFolder(step.folder)) {
        return Print(stderr, *error, kUsageError);
      }
      break;
    case FolderStep::Kind::kStay:
      break;
  }

  TForm1 form;
  Form1 = &form;
  if (command.folder || step.kind == FolderStep::Kind::kEnter) {
    form.SetSiteFolder(QDir::currentPath());
    if (const std::optional<QString> note = NotASiteNote()) {
      form.AddLogLine(note->toStdString());
    }
  }
  form.show();
  const int status = QApplication::exec();
  Form1 = nullptr;
  return status;
}
