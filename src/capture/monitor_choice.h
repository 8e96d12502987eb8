#pragma once
// Which monitor a window belongs to: the one holding the largest part of it, else (a window
// wholly off-screen) the one whose centre is nearest the window's centre.
#include "platform/screen_source.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zorvek::capture {

// A window's outer frame in physical pixels of the root window.
struct WindowRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A frame from the shell's 64-bit physical values, each clamped into the rectangle's range (a
// negative size is empty), so no value wraps around into a far-away place.
WindowRect window_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// Index into `monitors`; nothing only when the list is empty. Ties keep the earlier monitor.
std::optional<std::size_t> choose_monitor(const WindowRect& window, std::span<const platform::MonitorBounds> monitors);

}  // namespace zorvek::capture
