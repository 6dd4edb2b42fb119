#ifndef TARNWELL_WINDOW_WINDOW_LAYOUT_H_
#define TARNWELL_WINDOW_WINDOW_LAYOUT_H_

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the window and its two controls go. At the design size and above
// the controls sit where they were designed, fixed at the top left. Below
// it the log gets shorter and narrower so that the button stays in view
// under it, down to the smallest size, half as wide and half as high.

// The design: the client area holds both controls with the 8-pixel margin
// they keep on the left and on top on all four sides. With the frame the
// window was designed for (4-pixel borders, a 19-pixel title bar) that is
// 401 x 468 outside, the designed 402 x 467 within a pixel.
inline constexpr QPoint kDesignPosition{201, 145};
inline constexpr QSize kDesignClientSize{393, 441};
inline constexpr QSize kDesignFrameSize{402, 467};
inline constexpr QRect kDesignLogRect{8, 8, 377, 385};
inline constexpr QRect kDesignButtonRect{8, 400, 377, 33};
inline constexpr QSize kSmallestClientSize{197, 221};

struct ControlRects {
  QRect log;
  QRect button;
};

// The controls' places in a client area of `size`.
ControlRects ControlsFor(QSize size);

// Where the window opens (its frame's position and its client size) on a
// screen whose free area, without panels, is `available`: as designed when
// the designed size fits there; else shrunk to fit, down to the smallest
// size, and moved inside the area.
QRect OpeningGeometry(const QRect& available);

#endif  // TARNWELL_WINDOW_WINDOW_LAYOUT_H_
