// tarnwell: the window that builds the site in the working directory.

#include <clocale>

#include <QApplication>
#include <QIcon>
#include <QString>

#include "window/main_window.h"

// The program takes no arguments; QApplication consumes its own options
// (-platform, -display) and the rest are ignored.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // QApplication sets the C locale from the environment; number formatting
  // stays that of "C".
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Tarnwell"));
  QApplication::setDesktopFileName(QStringLiteral("tarnwell"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarnwell.svg")));

  TForm1 form;
  Form1 = &form;
  form.show();
  const int status = QApplication::exec();
  Form1 = nullptr;
  return status;
}
