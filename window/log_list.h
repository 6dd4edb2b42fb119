#ifndef TARNWELL_WINDOW_LOG_LIST_H_
#define TARNWELL_WINDOW_LOG_LIST_H_

#include <optional>
#include <string>

#include <QList>
#include <QTableView>
#include <QString>

class LogModel;

// One line of the log, handed out by value. It reads like QListWidget's item
// pointers (`list->item(0)->text()`), which is how the window's users and
// tests knew the log's lines.
class LogItem {
 public:
  explicit LogItem(QString text) : text_(std::move(text)) {}
  const QString& text() const { return text_; }
  const LogItem* operator->() const { return this; }

 private:
  QString text_;
};

// The build log: a list of lines, 13 pixels each, shown in the order they
// were added. The user can select one line, which does nothing; a line wider
// than the list is cut off at its right edge, with no sideways scrolling.
//
// It is a table of one column without headers or grid, because a table
// view places its rows by a fixed height: adding lines costs the same with
// 100,000 lines as with 100. A list view lays out every line again whenever
// one is added.
//
// Assistive technology reads it as a list of its lines (LogListAccessible).
// A line cut off at the right edge shows its whole text as a tooltip.
//
// While the list holds back (SetHoldingBack), added lines and scrolls to the
// end wait for ShowHeldBack(), so that a build adding thousands of lines
// between two frames lays the list out and paints it once per frame.
class LogList : public QTableView {
  Q_OBJECT

 public:
  explicit LogList(QWidget* parent = nullptr);

  // Appends a line; the visible part of the list does not move.
  void AddLine(const std::string& text);
  // Removes every line, held back or not.
  void Clear();
  // Brings the last line added so far into view, at the bottom; the
  // selection stays.
  void ScrollToEnd();

  // While `hold` is true, AddLine and ScrollToEnd wait for ShowHeldBack().
  // Turning it off shows what waits.
  void SetHoldingBack(bool hold);
  // Shows the lines and does the scroll that wait.
  void ShowHeldBack();

  // The lines, held back ones included, as QListWidget offers them.
  int count() const;
  LogItem item(int row) const;
  // The current and the selected line (at most one), as QListWidget offers
  // them.
  int currentRow() const;
  void setCurrentRow(int row);
  QList<LogItem> selectedItems() const;

 protected:
  // Home and End go to the first and the last line, as in any list.
  QModelIndex moveCursor(CursorAction action,
                         Qt::KeyboardModifiers modifiers) override;
  // A cut-off line's tooltip.
  bool viewportEvent(QEvent* event) override;
  // Tell assistive technology of the current and the selected line by
  // their row, as a list's children, instead of a table's cells.
  void currentChanged(const QModelIndex& current,
                      const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected,
                        const QItemSelection& deselected) override;

 private:
  LogModel* const model_;
  bool holding_back_ = false;
  // The number of lines there were at the latest ScrollToEnd() that waits.
  std::optional<int> scroll_to_;
};

#endif  // TARNWELL_WINDOW_LOG_LIST_H_
