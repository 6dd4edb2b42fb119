#ifndef TARNWELL_TESTS_WINDOW_SITE_WINDOW_FIXTURE_H_
#define TARNWELL_TESTS_WINDOW_SITE_WINDOW_FIXTURE_H_

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "window/main_window.h"

// The window, shown, over a small site in a fresh working folder: two
// categories, three pages and the five templates.
class SiteWindowTest : public testing::Test {
 protected:
  SiteWindowTest() : cwd_(dir_.path()) {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      dir_.Write(std::string("templates/") + name,
                 std::string("<!-- ") + name + " -->\n");
    }
    for (const char* page : {"News/a.html", "News/b.html", "Notes/c.html"}) {
      dir_.Write(std::string("input/") + page,
                 "<html><head><title>t</title></head><body>b</body></html>\n");
    }
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  // Makes the window the active one, as keyboard shortcuts need.
  void Activate() {
    form_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  }

  // A click on the button, as the platform delivers it.
  void Click() {
    QTest::mouseClick(
        form_.windowHandle(), Qt::LeftButton, {},
        form_.Button1->mapTo(&form_, form_.Button1->rect().center()));
  }

  // Runs `action` at the first pump: inside the run the next click starts.
  void AtFirstPump(std::function<void()> action) {
    QTimer::singleShot(0, &form_, std::move(action));
  }

  // Closes every error box shown from now on with OK, after `read` has
  // looked at it.
  void CloseErrorReports(std::function<void(QMessageBox*)> read) {
    watcher_.setInterval(0);
    QObject::connect(
        &watcher_, &QTimer::timeout, &form_, [read = std::move(read)] {
          auto* box =
              qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) return;
          read(box);
          box->button(QMessageBox::Ok)->click();
        });
    watcher_.start();
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (int i = 0; i < form_.ListBox1->count(); ++i) {
      lines.push_back(form_.ListBox1->item(i)->text().toStdString());
    }
    return lines;
  }

  site::TempDir dir_;
  site::ScopedWorkingDirectory cwd_;
  TForm1 form_;
  QTimer watcher_;
};

inline bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

#endif  // TARNWELL_TESTS_WINDOW_SITE_WINDOW_FIXTURE_H_
