#include "window/window_layout.h"

#include <algorithm>

namespace {

// Where along one side the window goes so that `length` lies within
// [begin, begin + room): at `wanted` when it fits there, else as near it as
// fits, else at the beginning.
int Place(int wanted, int length, int begin, int room) {
  return std::max(begin, std::min(wanted, begin + room - length));
}

}  // namespace

ControlRects ControlsFor(QSize size) {
  // What the client area lacks of the design size comes off the log, and
  // the button moves up by the height it lacks.
  const int narrower = std::max(0, kDesignClientSize.width() - size.width());
  const int shorter = std::max(0, kDesignClientSize.height() - size.height());
  ControlRects rects{kDesignLogRect, kDesignButtonRect};
  rects.log.setWidth(rects.log.width() - narrower);
  rects.log.setHeight(rects.log.height() - shorter);
  rects.button.setWidth(rects.button.width() - narrower);
  rects.button.moveTop(rects.button.top() - shorter);
  return rects;
}

QRect OpeningGeometry(const QRect& available) {
  const QSize frame = kDesignFrameSize - kDesignClientSize;
  if (available.width() >= kDesignFrameSize.width() &&
      available.height() >= kDesignFrameSize.height()) {
    return QRect(kDesignPosition, kDesignClientSize);
  }
  const QSize client = (available.size() - frame)
                           .expandedTo(kSmallestClientSize)
                           .boundedTo(kDesignClientSize);
  const QSize outside = client + frame;
  return QRect(QPoint(Place(kDesignPosition.x(), outside.width(),
                            available.left(), available.width()),
                      Place(kDesignPosition.y(), outside.height(),
                            available.top(), available.height())),
               client);
}
