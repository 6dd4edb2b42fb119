#include "window/error_report.h"

#include <QDir>
#include <QFont>
#include <QLabel>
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
    details +=
        QStringLiteral(": ") + QString::fromStdString(error.system_text());
  }
  return details;
}

QString ErrorReportSummary(const site::Error& error) {
  if (error.path().empty()) return {};
  QString summary = QString::fromStdString(error.path());
  if (!error.system_text().empty()) {
    summary +=
        QStringLiteral(": ") + QString::fromStdString(error.system_text());
  }
  return summary;
}

void ShowErrorReport(QWidget* parent, const std::string& message,
                     const QString& details, const QString& summary) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwell"),
                  QString::fromStdString(ErrorReportText(message)),
                  QMessageBox::Ok, parent);
  box.setInformativeText(summary);
  // The box's label of the informative text, by the name Qt gives it: a
  // path is plain text whatever it holds, in a smaller type than the
  // message.
  if (auto* line = box.findChild<QLabel*>(
          QStringLiteral("qt_msgbox_informativelabel"))) {
    line->setTextFormat(Qt::PlainText);
    QFont font = line->font();
    if (font.pixelSize() > 0) {
      font.setPixelSize(font.pixelSize() * 9 / 10);
    } else {
      font.setPointSizeF(font.pointSizeF() * 0.9);
    }
    line->setFont(font);
  }
  box.setDetailedText(details);
  // Every window of the application waits for the box, as the run does.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
