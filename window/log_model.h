#ifndef TARNWELL_WINDOW_LOG_MODEL_H_
#define TARNWELL_WINDOW_LOG_MODEL_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <QAbstractListModel>

// The lines of the build log, kept compactly: their bytes one after the
// other in blocks of 64 KiB, with where each one lies. A line costs its
// length and 12 bytes, so a log of 100,000 lines takes a few megabytes, and
// growing it never copies what it holds.
//
// Appended lines are held back until Publish() shows them to the views,
// all at once, so that a view lays itself out once for many lines.
class LogModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit LogModel(QObject* parent = nullptr);

  // Appends `text` (UTF-8) as the last line; views see it at Publish().
  void Append(const std::string& text);
  // Shows every line appended since the last call to the views.
  void Publish();
  // Removes every line, those not yet published too.
  void Clear();

  // How many lines there are, published or not.
  int size() const { return static_cast<int>(lines_.size()); }
  // Whether some lines wait for Publish().
  bool has_unpublished() const { return published_ < size(); }
  // Line `row` (0 <= row < size()) as the list shows it.
  QString Line(int row) const;

  // The published lines, one row each.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  struct Span {
    std::uint32_t block;
    std::uint32_t begin;
    std::uint32_t size;
  };
  // Each block is filled up to its capacity, reserved when it was begun,
  // and so never moves.
  std::vector<std::string> blocks_;
  std::deque<Span> lines_;
  int published_ = 0;
};

#endif  // TARNWELL_WINDOW_LOG_MODEL_H_
