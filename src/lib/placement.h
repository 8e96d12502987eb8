#pragma once
// Where the bar goes at start-up: horizontally centred on the primary monitor, 54 physical pixels
// below its top edge.
#include <cstdint>

namespace zorvek {

struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct MonitorRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;  // physical pixels
};

inline constexpr std::int64_t kBarTopOffset = 54;

// (monitor width − outer width) / 2, rounded toward zero, from the monitor's own origin (which on
// X11 need not be 0,0). A bar wider than the monitor gets a negative offset, applied as it is.
constexpr Point top_centre(const MonitorRect& monitor, std::int64_t outer_width) {
  return {monitor.x + (monitor.width - outer_width) / 2, monitor.y + kBarTopOffset};
}

}  // namespace zorvek
