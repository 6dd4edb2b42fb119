#ifndef TARNWELL_WINDOW_ERROR_REPORT_H_
#define TARNWELL_WINDOW_ERROR_REPORT_H_

#include <string>

#include <QString>

class QWidget;

namespace site {
class Error;
}

// The report's text: `message` with a period appended when it is not empty
// and its last byte's code is greater than the period's, so "File not found"
// reads "File not found." and "Stopped." or "(see log)" stay as they are.
std::string ErrorReportText(const std::string& message);

// The report's details for `error`: the full path of its file, resolved
// against `working_folder` when relative, and the system's reason after a
// colon ("/home/ann/site/templates/header.html: No such file or
// directory"). Empty for an error that names no file.
QString ErrorReportDetails(const site::Error& error,
                           const QString& working_folder);

// The report's second line for `error`: its path as the build names it and
// the system's reason ("./templates/header.html: No such file or
// directory"). Empty for an error that names no file.
QString ErrorReportSummary(const site::Error& error);

// Shows the error report for `message` and returns when the user has closed
// it: an application-modal box captioned "Tarnwell", with the stop icon and
// one OK button, over `parent`. A non-empty `summary` is a second, smaller
// line under the message; non-empty `details` are behind the box's "Show
// Details..." button.
void ShowErrorReport(QWidget* parent, const std::string& message,
                     const QString& details = QString(),
                     const QString& summary = QString());

#endif  // TARNWELL_WINDOW_ERROR_REPORT_H_
