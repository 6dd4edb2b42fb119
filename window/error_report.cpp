#include "window/error_report.h"

#include <QMessageBox>
#include <QString>

std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

void ShowErrorReport(QWidget* parent, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwell"),
                  QString::fromStdString(ErrorReportText(message)),
                  QMessageBox::Ok, parent);
  // Every window of the application waits for the box, as the run does.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
