/*
 * Presents a view's rows to assistive technology through two kinds of interface. The list makes a
 * line's interface on first request, registers it with QAccessible and keeps only its id by row. A
 * line holds just its row and a guarded pointer to the view, and reads text, place and state from
 * them at each call. A model reset or the list's end deletes the registered lines.
 */
#include "window/log_accessible.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

LogListAccessible::LogListAccessible(QAbstractItemView* list)
    : QAccessibleWidget(list, QAccessible::List) {
  // The log only grows or is cleared: a line keeps its row until a reset.
  reset_ = QObject::connect(list->model(), &QAbstractItemModel::modelReset,
                            list, [this] { ForgetLines(); });
}

LogListAccessible::~LogListAccessible() {
  // The connection's context is the view, which can outlive this interface; left connected, a
  // later reset would call into a destroyed object.
  QObject::disconnect(reset_);
  ForgetLines();
}

QAbstractItemView* LogListAccessible::List() const {
  return static_cast<QAbstractItemView*>(widget());
}

void LogListAccessible::ForgetLines() {
  // Registration gave QAccessible ownership of the lines, so they are deleted through their ids,
  // before the ids are dropped.
  for (const auto& [row, id] : lines_)
    QAccessible::deleteAccessibleInterface(id);
  lines_.clear();
}

int LogListAccessible::childCount() const {
  return List()->model()->rowCount();
}

QAccessibleInterface* LogListAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  if (const auto found = lines_.find(index); found != lines_.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  auto* line = new LogLineAccessible(List(), index);
  lines_.emplace(index, QAccessible::registerAccessibleInterface(line));
  return line;
}

int LogListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* line = dynamic_cast<const LogLineAccessible*>(child);
  // The parent test turns away a line of another list, whose row number would otherwise pass for
  // one of this list's.
  if (line == nullptr || line->parent() != this) return -1;
  return line->row();
}

QAccessibleInterface* LogListAccessible::childAt(int x, int y) const {
  const QWidget* viewport = List()->viewport();
  // indexAt() takes viewport coordinates, hence the mapping from the screen; a point below the
  // last row gives an invalid index and so no child.
  const QModelIndex index =
      List()->indexAt(viewport->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* LogListAccessible::focusChild() const {
  if (!List()->hasFocus()) return nullptr;
  // With no current line the row is -1, which child() answers with null.
  return child(List()->currentIndex().row());
}

LogLineAccessible::LogLineAccessible(QAbstractItemView* list, int row)
    : list_(list), row_(row) {}

bool LogLineAccessible::isValid() const {
  // Covers both a destroyed view and a row lost to a clear: row 5 is invalid once the model holds
  // 5 rows or fewer.
  return !list_.isNull() && row_ < list_->model()->rowCount();
}

QWindow* LogLineAccessible::window() const {
  return list_ ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LogLineAccessible::parent() const {
  return QAccessible::queryAccessibleInterface(list_.data());
}

QString LogLineAccessible::text(QAccessible::Text type) const {
  if (type != QAccessible::Name || !isValid()) return {};
  return list_->model()->index(row_, 0).data().toString();
}

QRect LogLineAccessible::rect() const {
  if (!isValid()) return {};
  const QRect line = list_->visualRect(list_->model()->index(row_, 0));
  return QRect(list_->viewport()->mapToGlobal(line.topLeft()), line.size());
}

QAccessible::State LogLineAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) {
    state.invalid = true;
    return state;
  }
  state.selectable = true;
  state.focusable = true;
  state.selected = list_->selectionModel()->isRowSelected(row_);
  state.focused = list_->hasFocus() && list_->currentIndex().row() == row_;
  const QRect line = list_->visualRect(list_->model()->index(row_, 0));
  // A partly visible line counts as on screen: in a viewport 100 pixels high, a line starting at
  // 90 is in view and one starting at 120 is not.
  state.offscreen = !list_->viewport()->rect().intersects(line);
  return state;
}
