// The window tests run inside one QApplication, on Qt's offscreen platform
// unless the environment names another.

#include <clocale>

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  // QApplication takes LC_NUMERIC from the environment; keep "C".
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Tarnwell"));
  return RUN_ALL_TESTS();
}
