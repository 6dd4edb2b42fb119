#include "window/error_report.h"

#include <QDir>
#include <QMessageBox>
#include <QString>

#include "site/error.h"

std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

QString ErrorReportDetails(const site::Error& error,
                           const QString& working_folder) {
  if (error.path().empty()) return {};
  QString details = QDir::cleanPath(QDir(working_folder).absoluteFilePath(
      QString::fromStdString(error.path())));
  if (!error.system_text().empty()) {
    details += QStringLiteral(": ") + QString::fromStdString(error.system_text());
  }
  return details;
}

void ShowErrorReport(QWidget* parent, const std::string& message,
                     const QString& details) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwell"),
                  QString::fromStdString(ErrorReportText(message)),
                  QMessageBox::Ok, parent);
  box.setDetailedText(details);
  // Every window of the application waits for the box, as the run does.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
