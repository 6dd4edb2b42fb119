// The window's keys and its caption.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/window/site_window_fixture.h"

namespace {

using WindowKeysTest = SiteWindowTest;

// The program's loop, ended by a guard if closing fails to end it.
int RunEventLoop() {
  // The guard lives only as long as this call, so it cannot fire into a later test. After 30000 ms
  // it ends the loop with 99, which the callers tell from the 0 of a normal quit.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout,
                   [] { QCoreApplication::exit(99); });
  guard.start(30000);
  return QApplication::exec();
}

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const KeyCase kButtonKeys[] = {
    {"F5", Qt::Key_F5, Qt::NoModifier},
    {"Ctrl+B", Qt::Key_B, Qt::ControlModifier},
};

TEST_F(WindowKeysTest, F5AndCtrlBBuildFromAnywhereInTheWindow) {
  Activate();
  for (const KeyCase& key : kButtonKeys) {
    for (QWidget* focus : {static_cast<QWidget*>(form_.ListBox1),
                           static_cast<QWidget*>(form_.Button1)}) {
      SCOPED_TRACE(std::string(key.name) + " on " +
                   focus->metaObject()->className());
      ::remove("data.txt");
      focus->setFocus();
      // The build runs inside this call, so the log can be read as soon as it returns.
      QTest::keyClick(focus, key.key, key.modifiers);
      const std::vector<std::string> log = Log();
      // Five lines in each of the four rounds show that a run starts its log afresh instead of
      // adding to the last one. Stopping here on another count also keeps back() off an empty
      // vector.
      ASSERT_EQ(5u, log.size());
      EXPECT_TRUE(StartsWith(log.back(), "Finished work @ ")) << log.back();
      EXPECT_EQ("Build Site", form_.Button1->text().toStdString());
    }
  }
}

TEST_F(WindowKeysTest, F5AndCtrlBDuringARunCancelIt) {
  Activate();
  for (const KeyCase& key : kButtonKeys) {
    SCOPED_TRACE(key.name);
    ::remove("data.txt");
    // Queued before the key that starts the run: the timer fires when the run pumps events, so the
    // second press meets a build under way.
    AtFirstPump([&] {
      QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
    });
    QTest::keyClick(form_.ListBox1, key.key, key.modifiers);
    // The whole log is compared, so neither a "Finished work" line nor anything from the pass
    // before may stand beside this one.
    EXPECT_EQ(std::vector<std::string>{"Hit Cancel: Stopping."}, Log());
    EXPECT_FALSE(form_.IsRunning());
    EXPECT_EQ("Build Site", form_.Button1->text().toStdString());
  }
}

TEST_F(WindowKeysTest, EscapeAndOtherKeysLeaveTheButtonAlone) {
  Activate();
  QSignalSpy clicks(form_.Button1, &QPushButton::clicked);
  for (QWidget* focus : {static_cast<QWidget*>(form_.ListBox1),
                         static_cast<QWidget*>(form_.Button1)}) {
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::keyClick(focus, Qt::Key_B);
    // Alt+B would press the button if its caption marked the B with an ampersand.
    QTest::keyClick(focus, Qt::Key_B, Qt::AltModifier);
  }
  EXPECT_EQ(0, clicks.count());
  // The captions carry no accelerator.
  EXPECT_EQ("Build Site", form_.Button1->text().toStdString());
}

TEST_F(WindowKeysTest, CtrlQWhileIdleEndsTheProgram) {
  Activate();
  // Queued rather than sent at once, since a quit requested before exec() has begun has no effect.
  QTimer::singleShot(0, &form_, [this] {
    QTest::keyClick(form_.ListBox1, Qt::Key_Q, Qt::ControlModifier);
  });
  EXPECT_EQ(0, RunEventLoop());
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(WindowKeysTest, CtrlQDuringARunEndsTheProgramAfterTheBuild) {
  Activate();
  bool visible_during_run = false;
  std::vector<std::string> log_at_end;
  // Copies the log at the moment the last window closes, so the checks at the end show that the
  // build had finished by then.
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &form_,
                   [&] { log_at_end = Log(); });
  // Two steps: this timer fires in the program's loop and queues the key, then the click starts
  // the build, whose first pump delivers it.
  QTimer::singleShot(0, &form_, [&] {
    AtFirstPump([&] {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q,
                      Qt::ControlModifier);
      // Read straight after the key, while the build is still running: the window has to stay
      // until it is done.
      visible_during_run = form_.isVisible();
    });
    Click();
  });
  EXPECT_EQ(0, RunEventLoop());
  EXPECT_TRUE(visible_during_run);
  EXPECT_FALSE(form_.isVisible());
  ASSERT_EQ(5u, log_at_end.size());
  EXPECT_TRUE(StartsWith(log_at_end.back(), "Finished work @ "));
}

TEST_F(WindowKeysTest, TheCaptionNamesTheSiteFolderWhenOneWasGiven) {
  EXPECT_EQ("Tarnwell", form_.windowTitle().toStdString());
  EXPECT_EQ("", form_.accessibleDescription().toStdString());
  // The caption takes the last part of the path; "/" has none, so it is shown whole. The
  // accessible description keeps the full path in both cases.
  struct Case {
    const char* path;
    const char* caption;
  } cases[] = {
      {"/home/ann/my-site", "my-site \u2014 Tarnwell"},
      {"/", "/ \u2014 Tarnwell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    form_.SetSiteFolder(QString::fromUtf8(c.path));
    EXPECT_EQ(c.caption, form_.windowTitle().toStdString());
    EXPECT_EQ(c.path, form_.accessibleDescription().toStdString());
  }
}

}  // namespace
