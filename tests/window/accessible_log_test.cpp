// The log as assistive technology reads it: a list of its lines.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/window/site_window_fixture.h"

namespace {

// Checks the interface that Qt hands to a screen reader for the log's list box, on a real window
// driven by the base fixture. The tests change the log through clicks or the form, then ask the
// interface again.
class AccessibleLogTest : public SiteWindowTest {
 protected:
  // Hides the base class's Log(), which gives the lines as text; a test that wants those has to
  // write SiteWindowTest::Log().
  QAccessibleInterface* Log() const {
    return QAccessible::queryAccessibleInterface(form_.ListBox1);
  }

  // The log's interface is a list whose children are exactly `lines`, in
  // order, list items named by their text.
  void ExpectListOf(const std::vector<std::string>& lines) {
    QAccessibleInterface* log = Log();
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(QAccessible::List, log->role());
    ASSERT_EQ(static_cast<int>(lines.size()), log->childCount());
    for (int i = 0; i < log->childCount(); ++i) {
      SCOPED_TRACE(i);
      QAccessibleInterface* line = log->child(i);
      ASSERT_NE(nullptr, line);
      EXPECT_EQ(QAccessible::ListItem, line->role());
      EXPECT_EQ(lines[i], line->text(QAccessible::Name).toStdString());
      // Asks in the other direction too: from a line back to its position and to its parent.
      EXPECT_EQ(i, log->indexOfChild(line));
      EXPECT_EQ(log, line->parent());
    }
    // One past the last line there must be no child, for an empty log at index 0.
    EXPECT_EQ(nullptr, log->child(log->childCount()));
  }
};

TEST_F(AccessibleLogTest, TheLogIsAListOfItsLinesInEveryState) {
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"empty", [] {}},
      {"one run", [this] { Click(); }},
      {"a cancel",
       [this] {
         // The second click is made from within the run the first one starts, which is what
         // cancels it.
         AtFirstPump([this] { Click(); });
         Click();
       }},
      {"an error",
       [this] {
         CloseErrorReports([](QMessageBox*) {});
         // The missing template brings up the error. It is written back afterwards so the folder
         // is complete again.
         ASSERT_EQ(0, ::remove("templates/footer.html"));
         Click();
         dir_.Write("templates/footer.html", "");
       }},
      {"10,000 lines",
       [this] {
         form_.ClearLog();
         for (int i = 0; i < 10000; ++i) {
           form_.AddLogLine("Adding/updating ./input/News/p" +
                            std::to_string(i) + ".html");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each state follows the one before, whose lines were all asked for.
    c.act();
    ExpectListOf(SiteWindowTest::Log());
  }
}

TEST_F(AccessibleLogTest, LinesOfAClearedLogAreNoLongerValid) {
  Click();
  QAccessibleInterface* log = Log();
  ASSERT_GE(log->childCount(), 3);
  QAccessibleInterface* third = log->child(2);
  ASSERT_TRUE(third->isValid());
  // The id is taken while the line still exists. After the clear `third` may point to a deleted
  // object, so the check goes through the id instead.
  const QAccessible::Id id = QAccessible::uniqueId(third);

  form_.ClearLog();
  form_.AddLogLine("Hit Cancel: Stopping.");

  // The old line's interface is gone; the new line is the only child.
  EXPECT_EQ(nullptr, QAccessible::accessibleInterface(id));
  ExpectListOf({"Hit Cancel: Stopping."});
}

TEST_F(AccessibleLogTest, TheFocusedChildIsTheSelectedLine) {
  for (int i = 0; i < 10; ++i) form_.AddLogLine("line " + std::to_string(i));
  // A widget gets the keyboard focus only in an active window, so this comes before setFocus.
  Activate();
  form_.ListBox1->setFocus();
  form_.ListBox1->setCurrentRow(7);

  QAccessibleInterface* focus = Log()->focusChild();
  ASSERT_NE(nullptr, focus);
  EXPECT_EQ(7, Log()->indexOfChild(focus));
  EXPECT_EQ("line 7", focus->text(QAccessible::Name).toStdString());
  EXPECT_TRUE(focus->state().selected);
  EXPECT_TRUE(focus->state().focused);
  // The neighbouring line shows that being selected is told for each line and not for the list as
  // a whole.
  EXPECT_FALSE(Log()->child(6)->state().selected);
}

}  // namespace
