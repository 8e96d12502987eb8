#pragma once
// The arithmetic of the bar's layouts and moves, apart from any window system. Everything is
// computed in 64 bits and clamped to what X11 can represent, so no input overflows.
#include "lib/placement.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvek {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// "toolbar", "composer", "reply", "details"; nothing for another text.
std::optional<LogicalSize> overlay_layout_size(std::string_view layout);

// The physical size of a logical one: each side rounded to the nearest pixel, halves away from zero.
PhysicalSize to_physical(LogicalSize size, double scale);

// Where a window of outer position `pos` and outer width `outer_width` goes when it takes the size
// `target`: centred on its old horizontal middle, top edge kept, then clamped into `work_area`
// when there is one (to its left/top edge when the new size does not fit).
Point resize_position(Point pos, std::int64_t outer_width, PhysicalSize target,
                      const std::optional<MonitorRect>& work_area);

// The position `step` physical pixels from `pos` in `direction` ("up", "down", "left", "right");
// nothing for another direction.
std::optional<Point> moved(Point pos, std::string_view direction, std::int64_t step);

// The logical top-left that keeps the grab point (logical, inside the window) under the cursor
// (physical), for a monitor of scale `scale`.
Point drag_position(double cursor_x, double cursor_y, double scale, double grab_x, double grab_y);

// X11 positions are signed 16-bit; sizes 1 to 32767.
std::int64_t clamp_coordinate(std::int64_t v);
Point clamp_point(Point p);

}  // namespace zorvek
