/*
 * Tests the geometry helpers for overlay windows. They cover named layout sizes scaled to physical
 * pixels, repositioning on resize so the horizontal centre and top edge stay put inside an
 * optional work area, stepping a position by direction, and placing a dragged window under the
 * cursor. Results are kept within the 16-bit range.
 */
#include "window/overlay_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvek {
namespace {

TEST(OverlayGeometry, LayoutSizesAndPhysicalRounding) {
  // An unrecognised layout name yields no size.
  EXPECT_FALSE(overlay_layout_size("Toolbar"));
  const auto composer = *overlay_layout_size("composer");
  // 600 × 2 = 1200 and 182 × 2 = 364.
  EXPECT_EQ(to_physical(composer, 2).width, 1200);
  EXPECT_EQ(to_physical(composer, 2).height, 364);
  // 600 × 1.25 = 750, 182 × 1.25 = 227.5 → 228 (halves away from zero).
  EXPECT_EQ(to_physical(composer, 1.25).height, 228);
  EXPECT_EQ(to_physical(*overlay_layout_size("details"), 1).height, 510);
  EXPECT_EQ(to_physical(*overlay_layout_size("reply"), 1).height, 365);
}

TEST(OverlayGeometry, ResizeKeepsCentreAndTopAndStaysInTheWorkArea) {
  const MonitorRect area{0, 0, 2560, 1400};
  struct Case {
    const char* what;
    Point pos;
    std::int64_t outer_width;
    PhysicalSize target;
    std::optional<MonitorRect> area;
    Point expected;
  };
  // The centre is kept: 1000 + 336/2 = 1168, and 1168 − 1200/2 = 568. On the right edge, 2500 + 84
  // − 300 = 2284 is pulled back to 2560 − 600 = 1960. On the bottom edge, 1400 − 510 = 890.
  for (const Case& c : std::vector<Case>{
           {"grow on scale 2", {1000, 54}, 336, {1200, 364}, area, {568, 54}},
           {"shrink back, centred", {568, 54}, 1200, {336, 112}, area, {1000, 54}},
           {"no monitor: no clamp", {-500, -20}, 168, {600, 182}, std::nullopt, {-716, -20}},
           {"right edge pulls left", {2500, 54}, 168, {600, 182}, area, {1960, 54}},
           {"bottom edge pulls up", {100, 1390}, 600, {600, 510}, area, {100, 890}},
           {"narrower area: left edge", {300, 0}, 168, {600, 182}, MonitorRect{200, 0, 400, 1000}, {200, 0}},
           {"second monitor origin", {2600, 10}, 168, {600, 182}, MonitorRect{2560, 0, 1920, 1050}, {2560, 10}},
       }) {
    const Point p = resize_position(c.pos, c.outer_width, c.target, c.area);
    EXPECT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_EQ(p.y, c.expected.y) << c.what;
  }
}

TEST(OverlayGeometry, MovesByStepInEachDirectionWithoutOverflow) {
  const Point p{100, 200};
  EXPECT_EQ(moved(p, "up", 20)->y, 180);
  EXPECT_EQ(moved(p, "down", 20)->y, 220);
  EXPECT_EQ(moved(p, "left", 20)->x, 80);
  EXPECT_EQ(moved(p, "right", 20)->x, 120);
  // A negative step moves the other way, and direction names are matched case-sensitively.
  EXPECT_EQ(moved(p, "right", -20)->x, 80);
  EXPECT_FALSE(moved(p, "Up", 20));
  EXPECT_FALSE(moved(p, "sideways", 20));
  // The extremes of a 32-bit step stay within what the window system can hold.
  const auto far = *moved({32000, 0}, "right", std::numeric_limits<std::int32_t>::max());
  // 32000 + INT32_MAX stays at 32767, and −32000 + INT32_MIN stays at −32768.
  EXPECT_EQ(far.x, 32767);
  const auto near = *moved({-32000, 0}, "right", std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(near.x, -32768);
}

TEST(OverlayGeometry, DragKeepsTheGrabPointUnderTheCursor) {
  // The cursor is divided by the scale, then the grab offset is taken away: 1000/2 − 30 = 470 and
  // 500/2 − 10 = 240.
  const Point p = drag_position(1000, 500, 2, 30, 10);
  EXPECT_EQ(p.x, 470);
  EXPECT_EQ(p.y, 240);
  const Point q = drag_position(1e300, -1e300, 1, 0, 0);
  EXPECT_EQ(q.x, 32767);
  EXPECT_EQ(q.y, -32768);
  // A NaN coordinate becomes 0, and a scale of 0 leaves y at 5 instead of dividing by it.
  const Point nan = drag_position(std::nan(""), 5, 0, 0, 0);
  EXPECT_EQ(nan.x, 0);
  EXPECT_EQ(nan.y, 5);
}

}  // namespace
}  // namespace zorvek
