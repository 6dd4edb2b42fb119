#ifndef TARNWELL_WINDOW_MAIN_WINDOW_H_
#define TARNWELL_WINDOW_MAIN_WINDOW_H_

#include <string>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "site/build_host.h"
#include "site/time_text.h"
#include "window/log_list.h"

class QCloseEvent;
class QEvent;
class QPushButton;
class QResizeEvent;

// The program's one window: the build log and the button that starts a
// build run or cancels the one in progress. It owns the running flag and is
// the run's host. A run executes inside the click, on this thread, and
// keeps the window alive through PumpMessages; a click handled there runs
// Button1Click nested. During a click the log is painted at most once a
// frame: the lines wait for the next pump after a frame's time, or for the
// click's end.
//
// F5 and Ctrl+B press the button from anywhere in the window; Ctrl+Q closes
// the window as its close button does.
class TForm1 : public QWidget, public site::BuildHost {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The build log and the build button, owned by the window.
  LogList* const ListBox1;
  QPushButton* const Button1;

  // The button's click. With no run in progress it starts one and returns
  // when the run returns; during a run it clears the running flag and shows
  // the cancel, and the run stops at its next check. Errors of the run
  // propagate.
  void Button1Click();

  void ClearLog() override;
  // Appends a line; the visible part of the log does not move.
  void AddLogLine(const std::string& text) override;
  // Brings the last line into view; the selection stays.
  void ScrollLogToEnd() override;
  void SetButtonCaption(const std::string& text) override;
  // Shows the busy cursor over the whole application, or takes it away.
  void SetBusyCursor(bool busy) override;
  // Handles every pending event and returns; never waits. Shows the log's
  // new lines first when a frame's time has passed since it last did. A
  // pump that follows one which found nothing to do within a couple of
  // milliseconds returns at once: looking costs more than a page.
  void PumpMessages() override;
  bool IsRunning() override;
  void EndRun() override;
  // Now, in the time settings of the system's locale.
  std::string TimeText() override;

  // Names the site folder, a full path, in the caption ("my-site —
  // Tarnwell") and the window's accessible description. Without it the
  // caption is "Tarnwell".
  void SetSiteFolder(const QString& path);

 protected:
  // Reads the time settings again when the locale changes.
  void changeEvent(QEvent* event) override;
  // During a run the window stays open; it closes once the run returns.
  void closeEvent(QCloseEvent* event) override;
  // Enter presses the button while it has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Below the design size the log gets smaller and the button moves up.
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The button's clicked signal: Button1Click with the error report.
  void OnButton1Clicked();
  // Shows the report of an error that ended a run, with `summary` under
  // the message and `details` behind its details button, and returns to
  // Idle.
  void ReportRunError(const std::string& message, const QString& details,
                      const QString& summary = QString());

  // Shows the log's waiting lines and starts a new frame.
  void ShowLog();
  // Whether a pump shows the log: a frame after the last one, as long as
  // the click's pumps keep within their share of its time.
  bool FrameDue() const;

  bool running_ = false;
  bool busy_cursor_ = false;
  // How many clicks are in progress, nested within each other.
  int clicks_in_progress_ = 0;
  bool close_requested_ = false;
  bool close_allowed_ = false;
  site::TimeSettings time_settings_;
  // Since the log was last shown during a click.
  QElapsedTimer frame_;
  // Since the latest pump that looked for events, and whether it found any.
  QElapsedTimer pump_;
  bool pump_found_events_ = false;
  // Since the outermost click began, and how long its pumps took.
  QElapsedTimer click_;
  qint64 pumping_nanoseconds_ = 0;
};

// The one window, set at start-up.
extern TForm1* Form1;

#endif  // TARNWELL_WINDOW_MAIN_WINDOW_H_
