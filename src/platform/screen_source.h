#pragma once
// What the capture code needs from a screen: the monitor list and a grab of one monitor.
// The X11 backend implements it; tests and benchmarks replace it with frames of their own.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvek::platform {

// One monitor in physical pixels of the root window; the list keeps the server's order.
struct MonitorBounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
};

// Pixels as the X server keeps them: 4 bytes per pixel, blue, green, red, unused.
struct BgrxView {
  const std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes from one row to the next
};

// A screen-level failure, with a text fit to follow a command's fixed prefix.
class ScreenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Throws ScreenError when the list cannot be read.
  virtual std::vector<MonitorBounds> monitors() = 0;
  // The monitor's pixels; valid until the next grab. Throws ScreenError.
  virtual BgrxView grab(const MonitorBounds& monitor) = 0;
};

}  // namespace zorvek::platform
