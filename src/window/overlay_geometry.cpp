/*
 * Pure arithmetic for the overlay: each layout's fixed logical size, conversion to physical
 * pixels, and the positions after a resize, a step or a drag. Values are kept in 64-bit integers
 * and clamped to signed 16-bit coordinates.
 */
#include "window/overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace zorvek {

std::optional<LogicalSize> overlay_layout_size(std::string_view layout) {
  if (layout == "toolbar") return LogicalSize{168, 56};
  if (layout == "composer") return LogicalSize{600, 182};
  if (layout == "reply") return LogicalSize{600, 365};
  if (layout == "details") return LogicalSize{600, 510};
  return std::nullopt;
}

PhysicalSize to_physical(LogicalSize size, double scale) {
  // Each side is rounded before clamping, so it always ends between 1 and 32767; for example,
  // width 600 at scale 1.25 gives 750.
  auto px = [](double v) { return static_cast<std::int64_t>(std::clamp(std::round(v), 1.0, 32767.0)); };
  return {px(size.width * scale), px(size.height * scale)};
}

std::int64_t clamp_coordinate(std::int64_t v) { return std::clamp<std::int64_t>(v, -32768, 32767); }

Point clamp_point(Point p) { return {clamp_coordinate(p.x), clamp_coordinate(p.y)}; }

Point resize_position(Point pos, std::int64_t outer_width, PhysicalSize target,
                      const std::optional<MonitorRect>& work_area) {
  // Truncating division, so a shrink and a grow by the same amount mirror each other.
  Point p{pos.x + (outer_width - target.width) / 2, pos.y};
  if (work_area) {
    const auto& a = *work_area;
    // A target wider than the area makes the upper bound equal a.x, which pins the window to the
    // left edge; for example, an area at x 0 with width 1920 and a target of 600 allows x from 0
    // to 1320.
    p.x = std::clamp(p.x, a.x, a.x + std::max<std::int64_t>(0, a.width - target.width));
    p.y = std::clamp(p.y, a.y, a.y + std::max<std::int64_t>(0, a.height - target.height));
  }
  return clamp_point(p);
}

std::optional<Point> moved(Point pos, std::string_view direction, std::int64_t step) {
  if (direction == "right") return clamp_point({pos.x + step, pos.y});
  if (direction == "down") return clamp_point({pos.x, pos.y + step});
  if (direction == "left") return clamp_point({pos.x - step, pos.y});
  if (direction == "up") return clamp_point({pos.x, pos.y - step});
  return std::nullopt;
}

Point drag_position(double cursor_x, double cursor_y, double scale, double grab_x, double grab_y) {
  // A scale that is zero, negative or NaN becomes 1, because the negated comparison is true for
  // NaN.
  if (!(scale > 0)) scale = 1;
  auto coord = [](double v) {
    // Infinite or NaN results become 0; finite ones are bounded to ±1e9 before the cast and then
    // clamped to 16 bits.
    if (!std::isfinite(v)) return std::int64_t{0};
    return clamp_coordinate(static_cast<std::int64_t>(std::clamp(std::round(v), -1e9, 1e9)));
  };
  return {coord(cursor_x / scale - grab_x), coord(cursor_y / scale - grab_y)};
}

}  // namespace zorvek
