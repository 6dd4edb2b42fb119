// The folder dialog of --choose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <string>

#include "tests/support/temp_dir.h"
#include "window/site_folder.h"

namespace {

TEST(FolderDialogTest, AsksInTheListViewStartingAtTheFolderGiven) {
  site::TempDir dir;
  dir.Write("my-site/input/News/a.html", "");
  const QString start = QString::fromStdString(dir.path());
  const QString site = QDir(start).filePath(QStringLiteral("my-site"));
  struct Case {
    const char* name;
    bool accept;
    QString answer;
  } cases[] = {
      {"chosen", true, site},
      {"cancelled", false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    QFileDialog::ViewMode view = QFileDialog::Detail;
    QString shown_folder;
    QTimer watcher;
    // AskWithFolderDialog() does not return until the dialog is closed, so a zero-interval timer
    // polls from within the dialog's own event loop.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* dialog =
          qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The dialog is not up yet; the timer keeps running and looks again on the next turn.
      if (dialog == nullptr) return;
      watcher.stop();
      seen = true;
      view = dialog->viewMode();
      shown_folder = dialog->directory().absolutePath();
      if (c.accept) {
        dialog->selectFile(site);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
    });
    watcher.start();
    const QString answer = AskWithFolderDialog(start);
    // Without a dialog, the view and the folder below would only hold their initial values.
    ASSERT_TRUE(seen);
    // The detail view opened too narrow for its date column.
    EXPECT_EQ(QFileDialog::List, view);
    EXPECT_EQ(QDir(start).absolutePath(), shown_folder);
    EXPECT_EQ(c.answer, answer);
  }
}

}  // namespace
