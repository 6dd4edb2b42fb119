#include "window/main_window.h"

#include <exception>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QString>

#include "site/build_site.h"
#include "site/error.h"
#include "window/error_report.h"
#include "locale/locale_time_settings.h"

TForm1* Form1 = nullptr;

namespace {

constexpr char kBuildCaption[] = "Build Site";
constexpr char kCancelCaption[] = "Cancel";

// The shortest time between two showings of the log during a run: 60 frames
// a second, as many as the eye sees. Painting the list at every pump cost
// far more than the build itself.
constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 60;

// The client area: both controls with the 8-pixel margin they keep on the
// left and on top on all four sides. With the frame the window was designed
// for (4-pixel borders, a 19-pixel title bar) that is 401 x 468 outside,
// the designed 402 x 467 within a pixel; other ordinary frames come close.
constexpr int kClientWidth = 393;
constexpr int kClientHeight = 441;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      ListBox1(new LogList(this)),
      Button1(new QPushButton(QString::fromLatin1(kBuildCaption), this)),
      time_settings_(TimeSettingsFor(QLocale::system())) {
  setWindowTitle(QStringLiteral("Tarnwell"));
  setWindowIcon(QIcon(QStringLiteral(":/tarnwell.svg")));

  // 11 pixels high, so that a log line is 13 pixels, as designed.
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  // No layout: the controls keep their place and size when the window is
  // resized, and the window never gets smaller than they need.
  move(201, 145);
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kClientWidth, kClientHeight);

  ListBox1->setGeometry(8, 8, 377, 385);

  Button1->setGeometry(8, 400, 377, 33);
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  Button1->installEventFilter(this);

  setTabOrder(ListBox1, Button1);
  ListBox1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::OnButton1Clicked);
}

TForm1::~TForm1() { SetBusyCursor(false); }

void TForm1::Button1Click() {
  if (running_) {
    running_ = false;
    SetButtonCaption(kBuildCaption);
    ClearLog();
    AddLogLine("Hit Cancel: Stopping.");
    ScrollLogToEnd();
    SetBusyCursor(false);
    return;
  }
  running_ = true;
  SetButtonCaption(kCancelCaption);
  ClearLog();
  AddLogLine("Started work @ " + TimeText());
  ScrollLogToEnd();
  site::BuildSite(*this);
}

void TForm1::ClearLog() { ListBox1->Clear(); }

void TForm1::AddLogLine(const std::string& text) { ListBox1->AddLine(text); }

void TForm1::ScrollLogToEnd() { ListBox1->ScrollToEnd(); }

void TForm1::SetButtonCaption(const std::string& text) {
  const QString caption = QString::fromStdString(text);
  if (Button1->text() != caption) Button1->setText(caption);
}

void TForm1::SetBusyCursor(bool busy) {
  // Qt keeps override cursors on a stack; the window pushes at most one.
  if (busy == busy_cursor_) return;
  busy_cursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TForm1::PumpMessages() {
  if (!frame_.isValid() || frame_.nsecsElapsed() >= kFrameNanoseconds) {
    ShowLog();
  }
  QCoreApplication::processEvents();
}

void TForm1::ShowLog() {
  ListBox1->ShowHeldBack();
  frame_.start();
}

bool TForm1::IsRunning() { return running_; }

void TForm1::EndRun() { running_ = false; }

std::string TForm1::TimeText() { return site::TimeTextNow(time_settings_); }

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    time_settings_ = TimeSettingsFor(QLocale::system());
  }
  QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Qt 6's quit() asks every window to close and gives up when one refuses,
  // so the window remembers the request and closes itself once the
  // outermost click has returned.
  if (clicks_in_progress_ > 0 && !close_allowed_) {
    close_requested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A push button that is not a dialog's default ignores Enter in Qt; this
  // one takes Enter like Space, but only while it has the focus, which is
  // when it gets the key.
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
      Button1->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::OnButton1Clicked() {
  ++clicks_in_progress_;
  ListBox1->SetHoldingBack(true);
  // An exception must not leave a slot: Qt's event delivery is not
  // exception-safe. A run nested in a pump reports its own error here,
  // and the run below it carries on to its next check.
  try {
    Button1Click();
  } catch (const site::Error& error) {
    // The run does not change the working folder: a relative path in the
    // error is relative to it still.
    ReportRunError(error.what(),
                   ErrorReportDetails(error, QDir::currentPath()));
  } catch (const std::exception& error) {
    ReportRunError(error.what(), QString());
  }
  --clicks_in_progress_;
  ShowLog();
  if (clicks_in_progress_ == 0) {
    ListBox1->SetHoldingBack(false);
    frame_.invalidate();
  }
  if (clicks_in_progress_ == 0 && close_requested_) {
    close_allowed_ = true;
    close();
  }
}

void TForm1::ReportRunError(const std::string& message,
                            const QString& details) {
  SetBusyCursor(false);
  ShowLog();
  ShowErrorReport(this, message, details);
  // Nothing runs any more: back to Idle, with the log that shows where the
  // run stopped. A run that this one interrupted had been cancelled by the
  // click that started this one, and stops at its next check.
  running_ = false;
  SetButtonCaption(kBuildCaption);
}
