#ifndef TARNWELL_WINDOW_LOG_ACCESSIBLE_H_
#define TARNWELL_WINDOW_LOG_ACCESSIBLE_H_

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>
#include <unordered_map>

class QAbstractItemView;

// A view of one column read by assistive technology as a list: its children
// are its rows, in order, each a list item named by its text. Qt would
// present a table view as a table with its hidden header cells, so that a
// screen reader reads a row number before every line; the log is a list,
// whatever view draws it. A view's own factory hands it out (log_list.cpp).
class LogListAccessible : public QAccessibleWidget {
 public:
  explicit LogListAccessible(QAbstractItemView* list);
  ~LogListAccessible() override;

  int childCount() const override;
  // The line interfaces are made when first asked for and kept until the
  // log is cleared.
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  // The current line, while the log has the focus.
  QAccessibleInterface* focusChild() const override;

 private:
  QAbstractItemView* List() const;
  // Drops the line interfaces, which a cleared log no longer has.
  void ForgetLines();

  mutable std::unordered_map<int, QAccessible::Id> lines_;
  QMetaObject::Connection reset_;
};

// One line of the log.
class LogLineAccessible : public QAccessibleInterface {
 public:
  LogLineAccessible(QAbstractItemView* list, int row);

  int row() const { return row_; }

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // The line's text as its name; nothing else.
  QString text(QAccessible::Text type) const override;
  void setText(QAccessible::Text, const QString&) override {}
  // Where the line is on the screen, whether in view or not.
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;

 private:
  QPointer<QAbstractItemView> list_;
  int row_;
};

#endif  // TARNWELL_WINDOW_LOG_ACCESSIBLE_H_
