// The log's own behaviour: the tooltip of a cut-off line and copying a line.

#include "window/log_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <string>

#include "tests/window/site_window_fixture.h"

namespace {

using LogListTest = SiteWindowTest;

// What the log shows as a tooltip when the mouse rests over line `row`.
QString ToolTipOver(LogList* list, int row) {
  QToolTip::hideText();
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(list->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(LogListTest, OnlyACutOffLineShowsItsWholeTextAsATooltip) {
  const std::string long_line =
      "Adding/updating ./input/News/" + std::string(200, 'x') + ".html";
  const std::string markup_line =
      "Adding/updating ./input/News/<b>" + std::string(200, 'y') + ".html";
  form_.AddLogLine("Adding/updating ./input/News/a.html");
  form_.AddLogLine(long_line);
  form_.AddLogLine(markup_line);

  EXPECT_EQ("", ToolTipOver(form_.ListBox1, 0).toStdString());
  EXPECT_EQ(long_line, ToolTipOver(form_.ListBox1, 1).toStdString());
  // Markup in a line is shown as the characters it is.
  const QString markup = ToolTipOver(form_.ListBox1, 2);
  EXPECT_TRUE(markup.contains(QStringLiteral("&lt;b&gt;")))
      << markup.toStdString();
  QToolTip::hideText();
}

TEST_F(LogListTest, CtrlCCopiesTheSelectedLine) {
  Click();
  form_.ListBox1->setFocus();
  form_.ListBox1->setCurrentRow(2);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(form_.ListBox1, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ("Adding/updating ./input/News/b.html",
            QGuiApplication::clipboard()->text().toStdString());
}

}  // namespace
