#ifndef TARNWELL_WINDOW_ERROR_REPORT_H_
#define TARNWELL_WINDOW_ERROR_REPORT_H_

#include <string>

class QWidget;

// The report's text: `message` with a period appended when it is not empty
// and its last byte's code is greater than the period's, so "File not found"
// reads "File not found." and "Stopped." or "(see log)" stay as they are.
std::string ErrorReportText(const std::string& message);

// Shows the error report for `message` and returns when the user has closed
// it: an application-modal box captioned "Tarnwell", with the stop icon and
// one OK button, over `parent`.
void ShowErrorReport(QWidget* parent, const std::string& message);

#endif  // TARNWELL_WINDOW_ERROR_REPORT_H_
