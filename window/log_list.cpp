#include "window/log_list.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include "window/log_accessible.h"
#include "window/log_model.h"

namespace {

constexpr int kLineHeight = 13;

// Qt asks for a widget's accessible interface by its class name.
QAccessibleInterface* LogAccessibleFactory(const QString& class_name,
                                           QObject* object) {
  if (class_name != QLatin1String(LogList::staticMetaObject.className())) {
    return nullptr;
  }
  auto* list = qobject_cast<LogList*>(object);
  return list ? new LogListAccessible(list) : nullptr;
}

// Makes Qt ask for LogListAccessible when it needs a LogList's interface.
void InstallLogAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(LogAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

LogList::LogList(QWidget* parent)
    : QTableView(parent), model_(new LogModel(this)) {
  InstallLogAccessibility();
  setModel(model_);
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(kLineHeight);
  verticalHeader()->setDefaultSectionSize(kLineHeight);
  setShowGrid(false);
  setCornerButtonEnabled(false);
  // Tab leaves the list, as from any list.
  setTabKeyNavigation(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A long line is cut off at the right edge: no scrolling, no wrapping,
  // no ellipsis.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
}

void LogList::AddLine(const std::string& text) {
  model_->Append(text);
  if (!holding_back_) model_->Publish();
}

void LogList::Clear() {
  model_->Clear();
  scroll_to_.reset();
}

void LogList::ScrollToEnd() {
  scroll_to_ = model_->size();
  if (!holding_back_) ShowHeldBack();
}

void LogList::SetHoldingBack(bool hold) {
  holding_back_ = hold;
  if (!hold) ShowHeldBack();
}

void LogList::ShowHeldBack() {
  model_->Publish();
  if (!scroll_to_) return;
  const int rows = *scroll_to_;
  scroll_to_.reset();
  // Lines added after the scroll was asked for stay below the view, as they
  // would have had the scroll been done at once.
  if (rows == model_->rowCount() || rows == 0) {
    scrollToBottom();
  } else {
    scrollTo(model_->index(rows - 1), QAbstractItemView::PositionAtBottom);
  }
}

QModelIndex LogList::moveCursor(CursorAction action,
                               Qt::KeyboardModifiers modifiers) {
  // In a table they go to the first and last column of the row, in a list
  // with Ctrl as without.
  if (action == MoveHome || action == MoveEnd) {
    modifiers |= Qt::ControlModifier;
  }
  return QTableView::moveCursor(action, modifiers);
}

bool LogList::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString text = index.isValid() ? model_->Line(index.row()) : QString();
  // The delegate keeps a margin on either side of the text.
  const int margin =
      style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const QRect line = visualRect(index);
  if (text.isEmpty() ||
      fontMetrics().horizontalAdvance(text) + 2 * margin <= line.width()) {
    QToolTip::hideText();
    return true;
  }
  // A line is plain text, whatever it holds, and stays one line.
  QToolTip::showText(help->globalPos(),
                     Qt::mightBeRichText(text)
                         ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap)
                         : text,
                     viewport(), line);
  return true;
}

void LogList::currentChanged(const QModelIndex& current,
                             const QModelIndex& previous) {
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
  }
  // Past QTableView's, which numbers the children as a table's.
  QAbstractItemView::currentChanged(current, previous);
}

void LogList::selectionChanged(const QItemSelection& selected,
                               const QItemSelection& deselected) {
  if (QAccessible::isActive() && !selected.isEmpty()) {
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(selected.indexes().value(0).row());
    QAccessible::updateAccessibility(&selection);
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

int LogList::count() const { return model_->size(); }

LogItem LogList::item(int row) const { return LogItem(model_->Line(row)); }

int LogList::currentRow() const { return currentIndex().row(); }

void LogList::setCurrentRow(int row) {
  setCurrentIndex(model_->index(row));
}

QList<LogItem> LogList::selectedItems() const {
  QList<LogItem> items;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    items.push_back(item(index.row()));
  }
  return items;
}
