/*
 * Places each selection window and trims a selection to its picture. The shell monitor is matched
 * to the captured one and its physical bounds divided by its scale, rounded to nearest.
 */
#include "capture/area_geometry.h"

#include <algorithm>
#include <cmath>

namespace zorvek::capture {

namespace {

std::int64_t to_logical(std::int64_t physical, double scale) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(physical) / scale));
}

}  // namespace

LogicalRect selection_window_rect(const platform::MonitorBounds& captured, std::size_t index,
                                  std::span<const ShellMonitor> layout) {
  const ShellMonitor* shell = nullptr;
  // When several entries match, the last one wins; the index is used only when none match.
  for (const auto& m : layout)
    if (m.physical.x == captured.x && m.physical.y == captured.y && m.physical.width == captured.width &&
        m.physical.height == captured.height)
      shell = &m;
  if (!shell && index < layout.size()) shell = &layout[index];
  if (!shell) return {captured.x, captured.y, captured.width, captured.height};
  // A zero or negative scale counts as 1, so division cannot fail; for example, a width of 3840 at
  // scale 2 gives 1920.
  const double scale = shell->scale > 0 ? shell->scale : 1;
  const MonitorRect& p = shell->physical;
  return {to_logical(p.x, scale), to_logical(p.y, scale), to_logical(p.width, scale), to_logical(p.height, scale)};
}

std::optional<SelectionCoords> clamp_selection(const SelectionCoords& s, std::uint32_t width, std::uint32_t height) {
  if (s.width == 0 || s.height == 0 || width == 0 || height == 0) return std::nullopt;
  SelectionCoords out;
  // Subtracting 1 cannot wrap because zero sizes returned above; for example, an x of 5000 on a
  // 1920-wide picture becomes 1919, which leaves a width of 1.
  out.x = std::min(s.x, width - 1);
  out.y = std::min(s.y, height - 1);
  out.width = std::min(s.width, width - out.x);
  out.height = std::min(s.height, height - out.y);
  return out;
}

}  // namespace zorvek::capture
