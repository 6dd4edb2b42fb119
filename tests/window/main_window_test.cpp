/*
 * Drives a TForm1 with simulated clicks, keys and close requests over a small site in a temporary
 * directory, then checks the log, button, cursor, error box and written files. A click runs the
 * whole build before it returns, so whatever must happen during a run is queued first as a timer
 * and fires when the run processes events. Error boxes block in the same way; a polling timer
 * reads them into `report_` and closes them. A larger site makes runs long enough to interrupt
 * midway, and further tests cover how closing the window ends the event loop.
 */
#include "window/main_window.h"

#include <unistd.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QKeySequence>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "window/error_report.h"

namespace {

using site::ScopedWorkingDirectory;
using site::TempDir;

// Asks for existence only, not for read or write permission. The tests pass relative paths, which
// resolve against the working directory that the fixture has set.
bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// A text shorter than `start` gives false: compare() clamps the length to what is there, and
// position 0 is valid even in an empty string.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// What the error box showed, read while it was open.
struct SeenReport {
  // Stays 0 when no box was seen; the other fields then hold only their defaults. Tests that
  // expect several boxes in turn assign a fresh SeenReport before each one.
  int count = 0;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool busy_cursor = false;
  QString details;
  // Every button, the details button included.
  int button_count = 0;
};

// A window over a small site in a fresh working directory: two categories,
// three pages and the five templates.
class MainWindowTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the window is created first and the site is
  // written afterwards. That works because the pages and templates are needed only once a click
  // starts a run.
  MainWindowTest() : cwd_(dir_.path()) {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      dir_.Write(std::string("templates/") + name,
                 std::string("<!-- ") + name + " -->\n");
    }
    AddPage("News", "a.html");
    AddPage("News", "b.html");
    AddPage("Notes", "c.html");
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  // Writes a minimal page whose title and body are both its file name. The category is simply the
  // folder under input/, so a new category needs no other step.
  void AddPage(const std::string& category, const std::string& name) {
    dir_.Write("input/" + category + "/" + name,
               "<html><head><title>" + name + "</title></head>\n<body>" +
                   name + "</body></html>\n");
  }

  // The button's centre in the window's own coordinates.
  QPoint ButtonCentre() const {
    return form_.Button1->mapTo(&form_, form_.Button1->rect().center());
  }

  // A click on the button through the window, as the platform delivers it.
  void Click() {
    QTest::mouseClick(form_.windowHandle(), Qt::LeftButton, {},
                      ButtonCentre());
  }
  void DoubleClick() {
    QTest::mouseDClick(form_.windowHandle(), Qt::LeftButton, {},
                       ButtonCentre());
  }

  // Runs `action` at the first pump: inside the run the next click starts.
  // It never outlives the window, whatever the test does.
  void AtFirstPump(std::function<void()> action) {
    // Call this before the click that starts the run. The timer is then already due when the run
    // first processes events, and it fires once only. Without a run it would fire at the next turn
    // of whatever event loop comes.
    QTimer::singleShot(0, &form_, std::move(action));
  }

  // Reads and closes every error box shown while `watcher_` runs.
  void WatchForErrorReports() {
    // A zero interval fires on each turn of an event loop, including the nested loop in which a
    // modal box waits. That is how the box can be answered while the code that opened it is still
    // blocked.
    watcher_.setInterval(0);
    QObject::connect(&watcher_, &QTimer::timeout, &form_, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No box is open on most turns; the timer just waits for the next one.
      if (box == nullptr) return;
      ++report_.count;
      report_.title = box->windowTitle();
      report_.text = box->text();
      report_.icon = box->icon();
      report_.buttons = box->standardButtons();
      report_.details = box->detailedText();
      report_.button_count = static_cast<int>(box->buttons().size());
      // Read before the box is closed, since the question is whether the wait cursor is still
      // shown while the user has to answer.
      report_.busy_cursor = QApplication::overrideCursor() != nullptr;
      // Must come last: it closes the box and lets the blocked call return, after which `box`
      // should not be read.
      box->button(QMessageBox::Ok)->click();
    });
    watcher_.start();
  }

  // Copies the texts out of the list, so the result stays usable when a later run changes the log.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (int i = 0; i < form_.ListBox1->count(); ++i) {
      lines.push_back(form_.ListBox1->item(i)->text().toStdString());
    }
    return lines;
  }

  // The window is Idle: nothing runs, the button offers a build and the
  // cursor is the default one.
  void ExpectIdle() {
    // Checks the three signs together, because a run that ends by cancel, error or success has to
    // restore all of them.
    EXPECT_FALSE(form_.IsRunning());
    EXPECT_EQ("Build Site", form_.Button1->text().toStdString());
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }

  // The order of these members matters. `cwd_` is initialised from `dir_`, so it must follow it,
  // and destruction goes in reverse: the window goes first, then the working directory scope, then
  // the directory itself.
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
  TForm1 form_;
  QTimer watcher_;
  SeenReport report_;
};

TEST_F(MainWindowTest, OpensIdleWithAnEmptyLog) {
  EXPECT_EQ(0, form_.ListBox1->count());
  ExpectIdle();
  EXPECT_EQ("Tarnwell", form_.windowTitle().toStdString());
  EXPECT_FALSE(form_.windowIcon().isNull());
  EXPECT_FALSE(form_.windowIcon().pixmap(32, 32).isNull());
}

// The numbers fit together: 8 + 377 + 8 gives the width of 393, and 400 + 33 + 8 gives the height
// of 441. Changing one control therefore means changing the window size or a margin too.
TEST_F(MainWindowTest, HasTheDesignedGeometryAndFont) {
  EXPECT_EQ(QPoint(201, 145), form_.pos());
  EXPECT_EQ(QSize(393, 441), form_.size());
  EXPECT_EQ(QRect(8, 8, 377, 385), form_.ListBox1->geometry());
  EXPECT_EQ(QRect(8, 400, 377, 33), form_.Button1->geometry());
  EXPECT_EQ(11, form_.ListBox1->font().pixelSize());
  EXPECT_EQ(11, form_.Button1->font().pixelSize());
}

TEST_F(MainWindowTest, FocusStartsOnTheLogAndTabMovesItToTheButton) {
  form_.activateWindow();
  // Activation is asynchronous, and QApplication::focusWidget() is null until the window is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  EXPECT_EQ(form_.ListBox1, QApplication::focusWidget());
  QTest::keyClick(&form_, Qt::Key_Tab);
  EXPECT_EQ(form_.Button1, QApplication::focusWidget());
}

TEST_F(MainWindowTest, TheButtonIsNeitherDefaultNorAutoDefault) {
  EXPECT_FALSE(form_.Button1->isDefault());
  EXPECT_FALSE(form_.Button1->autoDefault());
}

TEST_F(MainWindowTest, TheKeyboardPressesTheButtonOnlyWhileItHasTheFocus) {
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  // Counts the button's signal itself, so a key that starts no build is told apart from one that
  // does.
  QSignalSpy clicks(form_.Button1, &QPushButton::clicked);
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    int clicks;
  } cases[] = {
      {"Enter on the button", form_.Button1, Qt::Key_Return, 1},
      {"keypad Enter on the button", form_.Button1, Qt::Key_Enter, 1},
      {"Space on the button", form_.Button1, Qt::Key_Space, 1},
      {"Escape on the button", form_.Button1, Qt::Key_Escape, 0},
      {"Enter on the log", form_.ListBox1, Qt::Key_Return, 0},
      {"Escape on the log", form_.ListBox1, Qt::Key_Escape, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spy adds up across cases, so without this the second Enter would count as 2.
    clicks.clear();
    c.focus->setFocus();
    // The key goes to the widget that really has the focus, not to `c.focus`, so a control that
    // refused the focus would show up as a wrong count.
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_EQ(c.clicks, clicks.count());
    // The build has already finished when keyClick() returns, so its last line can be checked
    // straight away.
    if (c.clicks > 0) {
      const std::vector<std::string> log = Log();
      ASSERT_FALSE(log.empty());
      EXPECT_TRUE(StartsWith(log.back(), "Finished work @ ")) << log.back();
    }
    ExpectIdle();
    ::unlink("data.txt");
  }
}

TEST_F(MainWindowTest, ResizingLeavesTheControlsAsTheyAre) {
  // Taken before the resize, as the expected values: the controls are meant to keep their place
  // and size instead of growing with the window.
  const QRect list = form_.ListBox1->geometry();
  const QRect button = form_.Button1->geometry();
  struct Case {
    const char* name;
    QSize asked;
    QSize expected;
  } cases[] = {
      {"larger", QSize(700, 600), QSize(700, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.resize(c.asked);
    // Lets pending resize and layout events take effect, so that a control that did move would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.expected, form_.size());
    EXPECT_EQ(list, form_.ListBox1->geometry());
    EXPECT_EQ(button, form_.Button1->geometry());
  }
}

TEST_F(MainWindowTest, AddingLinesLeavesTheViewAndScrollingKeepsTheSelection) {
  // A hundred lines are more than the view can show, which the check on the scroll bar's maximum
  // confirms. Otherwise staying at the top and being at the end would be the same position.
  for (int i = 0; i < 100; ++i) form_.AddLogLine("line " + std::to_string(i));
  QCoreApplication::processEvents();
  QScrollBar* bar = form_.ListBox1->verticalScrollBar();
  EXPECT_EQ(0, bar->value());
  ASSERT_GT(bar->maximum(), 0);
  // Row 3 is out of sight once the log is at its end, so the checks below show that scrolling does
  // not drag the selection along.
  form_.ListBox1->setCurrentRow(3);

  form_.ScrollLogToEnd();

  EXPECT_EQ(bar->maximum(), bar->value());
  EXPECT_EQ(3, form_.ListBox1->currentRow());
  ASSERT_EQ(1, form_.ListBox1->selectedItems().size());
  EXPECT_EQ("line 3", form_.ListBox1->selectedItems()[0]->text().toStdString());
}

TEST_F(MainWindowTest, TheKeysMoveTheSelectedLineAsInAList) {
  for (int i = 0; i < 100; ++i) form_.AddLogLine("line " + std::to_string(i));
  form_.ListBox1->setFocus();
  form_.ListBox1->setCurrentRow(50);
  // Each case starts from the row the previous one left, so the order counts: from 50, Down gives
  // 51, Up returns to 50, Right stays at 50, End goes to 99 and Home to 0.
  struct Case {
    Qt::Key key;
    int row;
  } cases[] = {
      {Qt::Key_Down, 51}, {Qt::Key_Up, 50},  {Qt::Key_Right, 50},
      {Qt::Key_End, 99},  {Qt::Key_Home, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    QTest::keyClick(form_.ListBox1, c.key);
    EXPECT_EQ(c.row, form_.ListBox1->currentRow());
    const QList<LogItem> selected = form_.ListBox1->selectedItems();
    ASSERT_EQ(1, selected.size());
    EXPECT_EQ("line " + std::to_string(c.row),
              selected[0]->text().toStdString());
  }
}

TEST_F(MainWindowTest, ALongLineIsCutOffWithoutHorizontalScrolling) {
  // 600 characters are far wider than the 377-pixel list, so the line must be cut off. The item
  // still has to hold the whole text, as the last check shows.
  const std::string long_line(600, 'x');
  form_.AddLogLine(long_line);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_.ListBox1->horizontalScrollBar()->isVisible());
  EXPECT_EQ(0, form_.ListBox1->horizontalScrollBar()->value());
  EXPECT_EQ(long_line, form_.ListBox1->item(0)->text().toStdString());
}

TEST_F(MainWindowTest, TheBusyCursorIsPushedOnceAndPoppedOnce) {
  form_.SetBusyCursor(true);
  // Override cursors form a stack in Qt. If this second call pushed another one, the single call
  // with false below would leave a wait cursor behind.
  form_.SetBusyCursor(true);
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
  form_.SetBusyCursor(false);
  EXPECT_EQ(nullptr, QApplication::overrideCursor());

  // Taking the busy cursor away when the window shows none leaves another
  // cursor in place.
  QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  form_.SetBusyCursor(false);
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::CrossCursor, QApplication::overrideCursor()->shape());
  // Takes off the cross cursor that this test pushed; the stack belongs to the application and
  // would otherwise carry over into the next test.
  QApplication::restoreOverrideCursor();
}

TEST_F(MainWindowTest, AClickWhileIdleBuildsTheSite) {
  // The clock may move on between this reading and the start of the run, so the time is read on
  // both sides of the click and either value is accepted.
  const std::string before = form_.TimeText();
  Click();
  const std::string after = form_.TimeText();

  const std::vector<std::string> log = Log();
  ASSERT_EQ(5u, log.size());
  EXPECT_TRUE(log[0] == "Started work @ " + before ||
              log[0] == "Started work @ " + after)
      << log[0];
  // Drops the first and last lines, which carry times, and compares the rest exactly: categories
  // in name order, and pages in name order within each.
  EXPECT_EQ((std::vector<std::string>{"Adding/updating ./input/News/a.html",
                                      "Adding/updating ./input/News/b.html",
                                      "Adding/updating ./input/Notes/c.html"}),
            std::vector<std::string>(log.begin() + 1, log.end() - 1));
  EXPECT_TRUE(StartsWith(log[4], "Finished work @ ")) << log[4];
  ExpectIdle();
  EXPECT_TRUE(Exists("data.txt"));
  EXPECT_TRUE(Exists("output/index.html"));
}

TEST_F(MainWindowTest, DuringARunTheButtonReadsCancelAndTheCursorIsBusy) {
  bool running = false;
  std::string caption;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  bool cursor_set = false;
  // The state is copied into locals here and judged after the click, because by then the window is
  // idle again.
  AtFirstPump([&] {
    running = form_.IsRunning();
    caption = form_.Button1->text().toStdString();
    cursor_set = QApplication::overrideCursor() != nullptr;
    if (cursor_set) cursor = QApplication::overrideCursor()->shape();
  });
  Click();
  EXPECT_TRUE(running);
  EXPECT_EQ("Cancel", caption);
  ASSERT_TRUE(cursor_set);
  EXPECT_EQ(Qt::WaitCursor, cursor);
  ExpectIdle();
}

TEST_F(MainWindowTest, AClickDuringARunCancelsIt) {
  // The inner click lands while the outer one is still inside its run, where the same button acts
  // as Cancel.
  AtFirstPump([this] { Click(); });
  Click();
  // The start line is gone too: a cancelled run leaves this single line in the log, and neither
  // the register nor the index is written.
  EXPECT_EQ(std::vector<std::string>{"Hit Cancel: Stopping."}, Log());
  ExpectIdle();
  EXPECT_FALSE(Exists("data.txt"));
  EXPECT_FALSE(Exists("output/index.html"));
}

TEST_F(MainWindowTest, ADoubleClickOnCancelStartsANewRunInsideTheCancelledOne) {
  QSignalSpy clicks(form_.Button1, &QPushButton::clicked);
  AtFirstPump([this] { DoubleClick(); });
  Click();
  // One click starts the run and the double click adds two: its first cancels that run, and its
  // second finds the window idle and starts another.
  EXPECT_EQ(3, clicks.count());
  const std::vector<std::string> log = Log();
  // Start, three pages and finish, all from the inner run. The cancelled outer run adds nothing
  // after it, although it returns last.
  ASSERT_EQ(5u, log.size());
  EXPECT_TRUE(StartsWith(log.front(), "Started work @ ")) << log.front();
  EXPECT_TRUE(StartsWith(log.back(), "Finished work @ ")) << log.back();
  ExpectIdle();
  EXPECT_TRUE(Exists("data.txt"));
  EXPECT_TRUE(Exists("output/index.html"));
}

TEST_F(MainWindowTest, AnErrorIsReportedAndTheWindowReturnsToIdleWithItsLog) {
  // The two templates fail at different points: without footer.html no page line is logged, while
  // without index-b4.html all three pages are logged before the run fails.
  struct Case {
    const char* missing_template;
    std::vector<std::string> lines_after_start;
  } cases[] = {
      {"footer.html", {}},
      {"index-b4.html",
       {"Adding/updating ./input/News/a.html",
        "Adding/updating ./input/News/b.html",
        "Adding/updating ./input/Notes/c.html"}},
  };
  WatchForErrorReports();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing_template);
    const std::string path = std::string("templates/") + c.missing_template;
    // Kept so that the template can be put back for the second click and for the next case.
    const std::string kept = dir_.Read(path);
    ASSERT_EQ(0, ::unlink(path.c_str()));
    // Without a register the run rebuilds every page, whatever ran before.
    ::unlink("data.txt");
    // Clears the previous case's box, so that the count must be exactly 1 for this click.
    report_ = SeenReport();

    Click();

    EXPECT_EQ(1, report_.count);
    EXPECT_EQ("Tarnwell", report_.title.toStdString());
    EXPECT_EQ("File not found.", report_.text.toStdString());
    EXPECT_EQ(QMessageBox::Critical, report_.icon);
    EXPECT_EQ(QMessageBox::StandardButtons(QMessageBox::Ok), report_.buttons);
    // The wait cursor must be gone while the box is open, not just after it has closed.
    EXPECT_FALSE(report_.busy_cursor);
    ExpectIdle();
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log[0], "Started work @ ")) << log[0];
    EXPECT_EQ(c.lines_after_start,
              std::vector<std::string>(log.begin() + 1, log.end()));
    // A failed run must not leave a register, even when all pages were processed before the error.
    EXPECT_FALSE(Exists("data.txt"));

    // The next click starts a run at once.
    dir_.Write(path, kept);
    Click();
    log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log.back(), "Finished work @ ")) << log.back();
    ExpectIdle();
  }
}

TEST_F(MainWindowTest, ANestedRunsErrorAlsoEndsTheRunItInterrupted) {
  WatchForErrorReports();
  // The template is removed only once the outer run is under way. The double click then cancels
  // that run and starts a new one, which is the one that fails.
  AtFirstPump([this] {
    ASSERT_EQ(0, ::unlink("templates/footer.html"));
    DoubleClick();
  });
  Click();
  // Two runs are on the call stack, but only the inner one reports; the outer one ends without a
  // second box.
  EXPECT_EQ(1, report_.count);
  EXPECT_EQ("File not found.", report_.text.toStdString());
  const std::vector<std::string> log = Log();
  // Only the inner run's start line remains: it failed before its first page, and the interrupted
  // run does not go on to log its own pages.
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(StartsWith(log[0], "Started work @ ")) << log[0];
  ExpectIdle();
  EXPECT_FALSE(Exists("data.txt"));
}

TEST_F(MainWindowTest, AnErrorReportNamesTheFileAndTheReasonInItsDetails) {
  WatchForErrorReports();
  ASSERT_EQ(0, ::unlink("templates/header.html"));
  Click();
  ASSERT_EQ(1, report_.count);
  EXPECT_EQ("File not found.", report_.text.toStdString());
  EXPECT_EQ(QDir::currentPath().toStdString() +
                "/templates/header.html: No such file or directory",
            report_.details.toStdString());
}

TEST_F(MainWindowTest, TheErrorReportHasDetailsOnlyWhenThereAreSome) {
  struct Case {
    const char* name;
    QString details;
    int button_count;  // OK, and "Show Details..." when there are details
  } cases[] = {
      {"details", "/home/ann/site/data.txt: Permission denied", 2},
      {"none", "", 1},
  };
  WatchForErrorReports();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report_ = SeenReport();
    // Called directly, without a build. It returns once the watcher has pressed OK, so `report_`
    // is complete on the next line.
    ShowErrorReport(&form_, "File access denied", c.details);
    ASSERT_EQ(1, report_.count);
    EXPECT_EQ("File access denied.", report_.text.toStdString());
    EXPECT_EQ(c.details, report_.details);
    EXPECT_EQ(c.button_count, report_.button_count);
  }
}

// A site large enough that a run spans many frames of the log.
class LargeSiteTest : public MainWindowTest {
 protected:
  static constexpr int kCategories = 3;
  static constexpr int kPagesPerCategory = 1000;

  // Runs after the base constructor, so these 3000 pages join the three small ones: 3003 pages in
  // all.
  LargeSiteTest() {
    for (int c = 0; c < kCategories; ++c) {
      for (int p = 0; p < kPagesPerCategory; ++p) {
        AddPage(Category(c), Page(c, p));
      }
    }
  }

  static std::string Category(int c) { return "Large" + std::to_string(c); }
  // Output pages are named after their source page alone: each name is
  // unique across the categories.
  static std::string Page(int c, int p) {
    char name[32];
    // The zero padding makes name order equal number order: category 2, page 7 gives
    // "c2p0007.html", and page 10 sorts after page 9.
    std::snprintf(name, sizeof name, "c%dp%04d.html", c, p);
    return name;
  }

  // The pages' lines in the order a run adds them: by category, then by
  // page, each in name order.
  std::vector<std::string> PageLines() const {
    std::vector<std::string> lines;
    for (const char* name : {"a.html", "b.html"}) {
      lines.push_back(std::string("Adding/updating ./input/News/") + name);
    }
    lines.push_back("Adding/updating ./input/Notes/c.html");
    std::vector<std::string> large;
    for (int c = 0; c < kCategories; ++c) {
      for (int p = 0; p < kPagesPerCategory; ++p) {
        large.push_back("Adding/updating ./input/" + Category(c) + "/" +
                        Page(c, p));
      }
    }
    // The large categories go in front because "Large0" to "Large2" sort before "News" and
    // "Notes".
    lines.insert(lines.begin(), large.begin(), large.end());
    return lines;
  }
};

TEST_F(LargeSiteTest, EveryLineArrivesInOrderAndTheListFollowsTheEnd) {
  Click();
  const std::vector<std::string> log = Log();
  const std::vector<std::string> pages = PageLines();
  // 3003 pages plus the start and finish lines make 3005.
  ASSERT_EQ(pages.size() + 2, log.size());
  EXPECT_TRUE(StartsWith(log.front(), "Started work @ ")) << log.front();
  EXPECT_EQ(pages, std::vector<std::string>(log.begin() + 1, log.end() - 1));
  EXPECT_TRUE(StartsWith(log.back(), "Finished work @ ")) << log.back();
  EXPECT_EQ(static_cast<int>(log.size()), form_.ListBox1->model()->rowCount());
  QScrollBar* bar = form_.ListBox1->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  // Unlike lines added by AddLogLine() alone, those of a run leave the view at the end of the log.
  EXPECT_EQ(bar->maximum(), bar->value());
  ExpectIdle();
}

TEST_F(LargeSiteTest, AClickMidRunCancelsAtTheNextCheck) {
  // Clicks at the 2000th turn of the event loop, inside a pump of the run,
  // and notes how many lines the run had added by then.
  int turns = 0;
  // Stays -1 if the run ends before the 2000th turn, which the check after the click then reports.
  int lines_at_click = -1;
  QTimer pumps;
  pumps.setInterval(0);
  QObject::connect(&pumps, &QTimer::timeout, &form_, [&] {
    if (++turns != 2000) return;
    // Stopped before the click, so that the timer does not go on firing through the rest of the
    // run.
    pumps.stop();
    // Has to be read before the click, because cancelling replaces the log with a single line.
    lines_at_click = form_.ListBox1->count();
    Click();
  });
  pumps.start();
  Click();

  ASSERT_GT(lines_at_click, 1);
  EXPECT_EQ(std::vector<std::string>{"Hit Cancel: Stopping."}, Log());
  ExpectIdle();
  // The pages the run had begun when the click came were all it wrote.
  const int pages_begun = lines_at_click - 1;
  // Shows that the click really came midway; the start line was taken off the count just above.
  ASSERT_LT(pages_begun, kCategories * kPagesPerCategory);
  // Counting files works only because page names are unique across categories; two pages of one
  // name would share an output file.
  EXPECT_EQ(pages_begun, static_cast<int>(QDir("output").entryList(
                             QDir::Files).size()));
  EXPECT_FALSE(Exists("data.txt"));
}

// The program's own loop: closing the window ends it, at once when idle and
// when the click has returned during a run. A guard ends a loop that failed
// to, so that a fault fails the test instead of hanging it.
int RunEventLoop() {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout,
                   [] { QCoreApplication::exit(99); });
  // Thirty seconds; the exit code 99 then fails the callers' check for 0.
  guard.start(30000);
  return QApplication::exec();
}

TEST_F(MainWindowTest, ClosingWhileIdleEndsTheProgram) {
  // Queued, since the loop has to be running before the close can end it.
  QTimer::singleShot(0, &form_, [this] { form_.close(); });
  EXPECT_EQ(0, RunEventLoop());
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(MainWindowTest, ClosingDuringARunEndsTheProgramWhenTheRunHasEnded) {
  // These start with the opposite of what is expected, so the test also fails if the code inside
  // the run is never reached.
  bool closed_at_once = true;
  bool visible_during_run = false;
  std::vector<std::string> log_when_program_ends;
  // Takes the log at the moment the last window closes, which shows that the run had logged its
  // finish by then.
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &form_,
                   [&] { log_when_program_ends = Log(); });
  QTimer::singleShot(0, &form_, [&] {
    // Queued from inside the loop and just before the click, so that it fires during this run and
    // not earlier.
    AtFirstPump([&] {
      closed_at_once = form_.close();
      // Gives a close that was merely postponed the chance to take effect; the window must still
      // be visible while the run goes on.
      QCoreApplication::processEvents();
      visible_during_run = form_.isVisible();
    });
    Click();
  });

  EXPECT_EQ(0, RunEventLoop());

  EXPECT_FALSE(closed_at_once);
  EXPECT_TRUE(visible_during_run);
  EXPECT_FALSE(form_.isVisible());
  ASSERT_EQ(5u, log_when_program_ends.size());
  EXPECT_TRUE(StartsWith(log_when_program_ends.back(), "Finished work @ "));
  EXPECT_TRUE(Exists("data.txt"));
}

// The rule looks at the last character: a period is added only if it is greater than '.', which is
// 0x2E. So 'd' (0x64) and '2' (0x32) get one, while ' ' (0x20), '!' (0x21), ')' (0x29) and the
// period itself do not. An empty message stays empty.
TEST(ErrorReportTextTest, AppendsAPeriodAfterACharacterAboveThePeriod) {
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      {"File not found", "File not found."},
      {"I/O error 32", "I/O error 32."},
      {"", ""},
      {"Already ends.", "Already ends."},
      {"Ends in a blank ", "Ends in a blank "},
      {"Stop!", "Stop!"},
      {"(see log)", "(see log)"},
      {"dash-", "dash-"},      // '-' is 0x2D
      {"slash/", "slash/."},   // '/' is 0x2F
      {"Größe", "Größe."},    // a byte above 0x7F counts as greater
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.expected, ErrorReportText(c.message));
  }
}

}  // namespace
