// Where the window opens and where its controls go at every size.

#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include "tests/window/site_window_fixture.h"

namespace {

// The sizes follow from the client size, capped at the 393 x 441 design: widths lose 16, the log's
// height loses 56, and the 33-pixel button starts 7 below the log. For 393 x 300 the log is 300 -
// 56 = 244 high and ends at 252, so the button runs from 259 to 292, 8 above the bottom edge.
TEST(WindowLayoutTest, BelowTheDesignSizeTheLogGivesWayToTheButton) {
  struct Case {
    const char* name;
    QSize client;
    QRect log;
    QRect button;
  } cases[] = {
      {"design", {393, 441}, {8, 8, 377, 385}, {8, 400, 377, 33}},
      {"larger", {900, 700}, {8, 8, 377, 385}, {8, 400, 377, 33}},
      {"shorter", {393, 300}, {8, 8, 377, 244}, {8, 259, 377, 33}},
      {"narrower", {300, 441}, {8, 8, 284, 385}, {8, 400, 284, 33}},
      {"smallest", {197, 221}, {8, 8, 181, 165}, {8, 180, 181, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlRects rects = ControlsFor(c.client);
    EXPECT_EQ(c.log, rects.log);
    EXPECT_EQ(c.button, rects.button);
    // The button stays whole inside the window, 8 pixels from its edges.
    EXPECT_TRUE(QRect(QPoint(0, 0), c.client)
                    .contains(rects.button.adjusted(-8, -7, 8, 8)));
  }
}

// On the short screens 26 pixels of the height stay outside the client: 384 - 26 = 358 and 400 -
// 26 = 374. Shrinking stops at 197 x 221, even on a 160 x 120 screen that cannot hold it.
TEST(WindowLayoutTest, TheWindowOpensAsDesignedOrShrunkToFitTheScreen) {
  struct Case {
    const char* name;
    QRect available;
    QRect opening;  // the frame's position, the client size
  } cases[] = {
      {"a large screen", {0, 0, 1920, 1050}, {201, 145, 393, 441}},
      {"as large as the design", {0, 0, 402, 467}, {201, 145, 393, 441}},
      // 1280 x 800 at a scale factor of 2, a 32-pixel panel on top.
      {"1280x800 at twice the size", {0, 16, 640, 384}, {201, 16, 393, 358}},
      {"a short screen with a panel on the left",
       {300, 0, 500, 400},
       {300, 0, 393, 374}},
      {"smaller than the smallest window", {0, 0, 160, 120}, {0, 0, 197, 221}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.opening, OpeningGeometry(c.available));
  }
}

using ShrinkingWindowTest = SiteWindowTest;

TEST_F(ShrinkingWindowTest, AShrunkWindowKeepsItsButtonInView) {
  EXPECT_EQ(QSize(197, 221), form_.minimumSize());
  // The design size has to come last, as the checks after the loop rely on it.
  struct Case {
    const char* name;
    QSize asked;
    QSize expected;
  } cases[] = {
      {"shorter", {393, 300}, {393, 300}},
      {"below the smallest", {100, 100}, {197, 221}},
      {"back to the design size", {393, 441}, {393, 441}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.resize(c.asked);
    // Lets resize events still queued arrive before the sizes are read.
    QCoreApplication::processEvents();
    // A wrong size ends the test here, since the rectangles below are worked out from the expected
    // one.
    ASSERT_EQ(c.expected, form_.size());
    const ControlRects rects = ControlsFor(c.expected);
    EXPECT_EQ(rects.log, form_.ListBox1->geometry());
    EXPECT_EQ(rects.button, form_.Button1->geometry());
    EXPECT_TRUE(form_.rect().contains(form_.Button1->geometry()));
  }
  // Written out instead of taken from ControlsFor, to show that growing back restores the design
  // exactly.
  EXPECT_EQ(QRect(8, 8, 377, 385), form_.ListBox1->geometry());
  EXPECT_EQ(QRect(8, 400, 377, 33), form_.Button1->geometry());
}

}  // namespace
