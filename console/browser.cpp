#include "console/browser.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace console {

bool OpenInBrowser(const std::string& path) {
  // Detached: the browser outlives the build, and a watch goes on.
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {QString::fromStdString(path)});
}

}  // namespace console
