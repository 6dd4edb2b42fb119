/*
 * Keeps line storage apart from what views may see, with published_ as the border between them.
 * Append touches storage alone; Publish moves the border and announces the rows it passed;
 * rowCount and data stop at the border, while Line reads past it.
 */
#include "window/log_model.h"

#include <algorithm>
#include <cstddef>

#include <QString>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

void LogModel::Append(const std::string& text) {
  // A line never spans two blocks: with 6 bytes free, a 10-byte line begins a new block and the 6
  // stay unused.
  if (blocks_.empty() ||
      blocks_.back().capacity() - blocks_.back().size() < text.size()) {
    blocks_.emplace_back();
    // A line longer than kBlockSize gets a block reserved at its own length.
    blocks_.back().reserve(std::max(kBlockSize, text.size()));
  }
  std::string& block = blocks_.back();
  lines_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                    static_cast<std::uint32_t>(block.size()),
                    static_cast<std::uint32_t>(text.size())});
  block += text;
}

void LogModel::Publish() {
  if (!has_unpublished()) return;
  // The last row is inclusive: with 3 published of 5, rows 3 to 4 are announced.
  beginInsertRows(QModelIndex(), published_, size() - 1);
  published_ = size();
  endInsertRows();
}

void LogModel::Clear() {
  beginResetModel();
  blocks_.clear();
  lines_.clear();
  published_ = 0;
  endResetModel();
}

QString LogModel::Line(int row) const {
  const Span& line = lines_[row];
  return QString::fromUtf8(blocks_[line.block].data() + line.begin,
                           static_cast<qsizetype>(line.size));
}

int LogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= published_) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Line(index.row());
    default:
      return {};
  }
}
