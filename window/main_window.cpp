#include "window/main_window.h"

#include <exception>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QString>

#include "site/build_site.h"
#include "site/error.h"
#include "window/error_report.h"
#include "window/window_layout.h"
#include "locale/locale_time_settings.h"

TForm1* Form1 = nullptr;

namespace {

constexpr char kBuildCaption[] = "Build Site";
constexpr char kCancelCaption[] = "Cancel";

// The shortest time between two showings of the log during a run: 60 frames
// a second, as many as the eye sees. Painting the list at every pump cost
// far more than the build itself.
constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 60;

// The share of a run the window may spend on its events, painting the log
// above all: one fortieth. Where painting costs little the log is shown
// 60 times a second; where the processor paints a virtual screen, less
// often, but at least 4 times a second.
constexpr qint64 kRunShareOfEvents = 40;
constexpr qint64 kLongestFrameNanoseconds = 250'000'000;

// How long a run goes on without looking for events once a look found
// none. Looking at every page, a system call and a pass over Qt's event
// sources, kept the window's build well behind the console's; looking
// every 2 ms still handles input at once as the user sees it.
constexpr qint64 kPumpNanoseconds = 2'000'000;

// The screen's free area where the window opens.
QRect AvailableArea() {
  const QScreen* screen = QGuiApplication::screenAt(kDesignPosition);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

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

  // No layout: at the design size and above the controls keep their place
  // and size (resizeEvent); below it the log gives way to the button.
  const QRect area = AvailableArea();
  const QRect opening = area.isEmpty()
                            ? QRect(kDesignPosition, kDesignClientSize)
                            : OpeningGeometry(area);
  setMinimumSize(kSmallestClientSize);
  move(opening.topLeft());
  resize(opening.size());

  const ControlRects controls = ControlsFor(size());
  ListBox1->setGeometry(controls.log);
  ListBox1->setAccessibleName(QStringLiteral("Build log"));

  Button1->setGeometry(controls.button);
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  Button1->installEventFilter(this);

  setTabOrder(ListBox1, Button1);
  ListBox1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::OnButton1Clicked);

  // A held key presses once: a repeat would cancel the build it started.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_B)}) {
    auto* press = new QShortcut(keys, this);
    press->setAutoRepeat(false);
    connect(press, &QShortcut::activated, Button1, &QPushButton::click);
  }
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setAutoRepeat(false);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

void TForm1::SetSiteFolder(const QString& path) {
  const QString name = QDir(path).dirName();
  setWindowTitle((name.isEmpty() ? path : name) +
                 QStringLiteral(" \u2014 Tarnwell"));
  setAccessibleDescription(path);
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
  // Events come in bursts (a click, the repaint it causes): while a look
  // finds some, look again at the next pump.
  if (!pump_found_events_ && pump_.isValid() &&
      pump_.nsecsElapsed() < kPumpNanoseconds) {
    return;
  }
  pump_.start();
  if (FrameDue()) ShowLog();
  // As QCoreApplication::processEvents(), which does not say whether it
  // found anything.
  pump_found_events_ = QAbstractEventDispatcher::instance()->processEvents(
      QEventLoop::AllEvents);
  pumping_nanoseconds_ += pump_.nsecsElapsed();
}

bool TForm1::FrameDue() const {
  if (!frame_.isValid()) return true;
  const qint64 since_frame = frame_.nsecsElapsed();
  return since_frame >= kLongestFrameNanoseconds ||
         (since_frame >= kFrameNanoseconds &&
          pumping_nanoseconds_ * kRunShareOfEvents <= click_.nsecsElapsed());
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

void TForm1::resizeEvent(QResizeEvent* event) {
  const ControlRects controls = ControlsFor(event->size());
  ListBox1->setGeometry(controls.log);
  Button1->setGeometry(controls.button);
  QWidget::resizeEvent(event);
}

void TForm1::OnButton1Clicked() {
  if (clicks_in_progress_++ == 0) {
    click_.start();
    pumping_nanoseconds_ = 0;
  }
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
                   ErrorReportDetails(error, QDir::currentPath()),
                   ErrorReportSummary(error));
  } catch (const std::exception& error) {
    ReportRunError(error.what(), QString());
  }
  --clicks_in_progress_;
  ShowLog();
  if (clicks_in_progress_ == 0) {
    ListBox1->SetHoldingBack(false);
    frame_.invalidate();
    // The next click's first pump looks for events at once.
    pump_.invalidate();
  }
  if (clicks_in_progress_ == 0 && close_requested_) {
    close_allowed_ = true;
    close();
  }
}

void TForm1::ReportRunError(const std::string& message, const QString& details,
                            const QString& summary) {
  SetBusyCursor(false);
  ShowLog();
  ShowErrorReport(this, message, details, summary);
  // Nothing runs any more: back to Idle, with the log that shows where the
  // run stopped. A run that this one interrupted had been cancelled by the
  // click that started this one, and stops at its next check.
  running_ = false;
  SetButtonCaption(kBuildCaption);
}
