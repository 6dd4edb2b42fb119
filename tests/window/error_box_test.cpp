// The error box of a failed build: its message, its second line and its
// details.

#include <string>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QString>

#include <gtest/gtest.h>

#include "tests/window/site_window_fixture.h"

namespace {

using ErrorBoxTest = SiteWindowTest;

TEST_F(ErrorBoxTest, TheBoxShowsThePathAndTheReasonUnderTheMessage) {
  int shown = 0;
  QString text, summary, details;
  bool summary_visible = false;
  CloseErrorReports([&](QMessageBox* box) {
    ++shown;
    text = box->text();
    summary = box->informativeText();
    details = box->detailedText();
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text() == summary) summary_visible = label->isVisible();
    }
  });
  ASSERT_EQ(0, ::remove("templates/header.html"));
  Click();
  ASSERT_EQ(1, shown);
  EXPECT_EQ("File not found.", text.toStdString());
  EXPECT_EQ("./templates/header.html: No such file or directory",
            summary.toStdString());
  EXPECT_TRUE(summary_visible);
  EXPECT_EQ(QDir::currentPath().toStdString() +
                "/templates/header.html: No such file or directory",
            details.toStdString());
}

}  // namespace
