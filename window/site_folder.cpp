#include "window/site_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QVariant>

namespace {

constexpr char kLastFolderKey[] = "lastFolder";

}  // namespace

std::optional<QString> EnterSiteFolder(const QString& folder) {
  if (::chdir(QFile::encodeName(folder).constData()) == 0) return {};
  return QStringLiteral("tarnwell: cannot enter folder %1: %2\n")
      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

QString AskWithFolderDialog(const QString& start) {
  return QFileDialog::getExistingDirectory(
      nullptr, QStringLiteral("Choose the site folder"), start);
}

FolderStep ChooseSiteFolder(const CommandLine& command, QSettings& settings,
                            const FolderQuestion& ask) {
  if (!command.choose || command.folder) return {};
  const QString start =
      settings.value(QLatin1String(kLastFolderKey), QDir::currentPath())
          .toString();
  const QString chosen = ask(start);
  if (chosen.isEmpty()) return {FolderStep::Kind::kQuit, {}};
  settings.setValue(QLatin1String(kLastFolderKey), chosen);
  return {FolderStep::Kind::kEnter, chosen};
}
