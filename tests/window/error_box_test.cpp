// The error box of a failed build: its message, its second line and its
// details.

#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <string>

#include "tests/window/site_window_fixture.h"

namespace {

using ErrorBoxTest = SiteWindowTest;

TEST_F(ErrorBoxTest, TheBoxShowsThePathAndTheReasonUnderTheMessage) {
  int shown = 0;
  QString text, summary, details;
  bool summary_visible = false;
  bool summary_smaller = false;
  // The callback only records what it sees and the expectations run after Click(), so a box that
  // never appears is caught by the count.
  CloseErrorReports([&](QMessageBox* box) {
    ++shown;
    text = box->text();
    summary = box->informativeText();
    details = box->detailedText();
    const QLabel* message = nullptr;
    const QLabel* line = nullptr;
    // The labels are found by the text they show, so the message and the second line must differ
    // for the two pointers to mean different labels.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text() == text) message = label;
      if (label->text() == summary) line = label;
    }
    // Both flags stay false here, so the test fails below instead of reading a null label.
    if (message == nullptr || line == nullptr) return;
    summary_visible = line->isVisible();
    // QFontInfo gives the size really used; QFont::pixelSize() is -1 for a font set in points.
    summary_smaller = QFontInfo(line->font()).pixelSize() <
                      QFontInfo(message->font()).pixelSize();
  });
  ASSERT_EQ(0, ::remove("templates/header.html"));
  Click();
  ASSERT_EQ(1, shown);
  EXPECT_EQ("File not found.", text.toStdString());
  EXPECT_EQ("./templates/header.html: No such file or directory",
            summary.toStdString());
  EXPECT_TRUE(summary_visible);
  EXPECT_TRUE(summary_smaller);
  EXPECT_EQ(QDir::currentPath().toStdString() +
                "/templates/header.html: No such file or directory",
            details.toStdString());
}

}  // namespace
