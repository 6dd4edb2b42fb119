/*
 * Settles which folder the program works in. ChooseSiteFolder only decides, returning a step for
 * the caller to carry out; EnterSiteFolder changes the working directory of the whole process.
 * NotASiteNote looks at that directory, so it describes the site folder only once that has been
 * entered.
 */
#include "window/site_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

constexpr char kLastFolderKey[] = "lastFolder";

}  // namespace

std::optional<QString> EnterSiteFolder(const QString& folder) {
  if (::chdir(QFile::encodeName(folder).constData()) == 0) return {};
  // One arg() call fills both places in a single pass, so a folder name containing "%2" stays as
  // it is.
  return QStringLiteral("tarnwell: cannot enter folder %1: %2\n")
      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

QString AskWithFolderDialog(const QString& start) {
  QFileDialog dialog(nullptr, QStringLiteral("Choose the site folder"), start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Qt's own dialog opens its detail view too narrow for the date column;
  // for a folder, the names are what counts. A desktop's own dialog goes
  // its own way.
  dialog.setViewMode(QFileDialog::List);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

FolderStep ChooseSiteFolder(const CommandLine& command, QSettings& settings,
                            const FolderQuestion& ask) {
  // A folder from the command line wins over the question; the default step is kStay.
  if (!command.choose || command.folder) return {};
  // Until a choice has been stored, the question starts at the working folder.
  const QString start =
      settings.value(QLatin1String(kLastFolderKey), QDir::currentPath())
          .toString();
  const QString chosen = ask(start);
  // Returning before setValue keeps the earlier remembered folder when the user cancels.
  if (chosen.isEmpty()) return {FolderStep::Kind::kQuit, {}};
  settings.setValue(QLatin1String(kLastFolderKey), chosen);
  return {FolderStep::Kind::kEnter, chosen};
}

std::optional<QString> NotASiteNote() {
  QStringList missing;
  // These names are relative to the working folder, and a plain file of that name counts as
  // missing.
  for (const char* folder : {"input", "templates"}) {
    if (!QDir(QLatin1String(folder)).exists()) {
      missing << QLatin1String(folder) + QLatin1Char('/');
    }
  }
  if (missing.isEmpty()) return {};
  // With both missing, %2 becomes "input/ and no templates/".
  return QStringLiteral(
             "%1 is not a site: it has no %2. Make a new site with "
             "\"tarnwell-build --init NEW-FOLDER\", or one from the pages "
             "here with \"tarnwell-build --init NEW-FOLDER --from %1\", "
             "then open that folder.")
      .arg(QDir::currentPath(), missing.join(QStringLiteral(" and no ")));
}
