#pragma once
// The arithmetic of an area capture: where each selection window goes, and which part of a
// monitor's picture a selection takes.
#include "lib/placement.h"
#include "capture/selection_coords.h"
#include "platform/screen_source.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zorvek::capture {

// A monitor as the desktop shell sees it: physical pixels and the scale its windows use.
struct ShellMonitor {
  MonitorRect physical;
  double scale = 1;
};

// A window's place in logical pixels (physical divided by the monitor's scale).
struct LogicalRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// Where the selection window of the captured monitor goes. The shell's entry is the one with the
// same physical bounds, else the one at the same index; without either, the captured bounds are
// used as they are.
LogicalRect selection_window_rect(const platform::MonitorBounds& captured, std::size_t index,
                                  std::span<const ShellMonitor> layout);

// The part of a width × height picture a selection takes: a rectangle reaching past the right or
// bottom edge is cut there, one starting past it is moved onto the last column or row. Nothing
// when the selection (or the picture) has no area.
std::optional<SelectionCoords> clamp_selection(const SelectionCoords& selection, std::uint32_t width,
                                               std::uint32_t height);

}  // namespace zorvek::capture
