#pragma once
// A screenshot of the whole monitor that holds a window, as base64 PNG text.
#include "capture/monitor_choice.h"
#include "lib/reply.h"
#include "platform/png/png_writer.h"
#include "platform/screen_source.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zorvek::capture {

class WholeMonitorCapture {
 public:
  explicit WholeMonitorCapture(std::unique_ptr<platform::ScreenSource> screen,
                               platform::png::PngSettings png = platform::png::PngSettings::fast());

  // The monitor chosen for `window` (physical pixels), captured and encoded; or one of the
  // error texts "Failed to get monitors: …", "No monitors found", "Failed to determine target
  // monitor", "Failed to capture image: …", "Failed to encode to PNG: …", "Task panicked: …".
  // Blocks for the capture and the encoding: call it from a worker thread. Calls are
  // serialised, because the screen connection and the buffers are shared between them.
  Reply capture_to_base64(const WindowRect& window);

 private:
  Reply capture_locked(const WindowRect& window);

  std::mutex mutex_;
  std::unique_ptr<platform::ScreenSource> screen_;
  platform::png::PngSettings png_settings_;
  // Kept between captures: growing them once is cheaper than touching fresh memory each time.
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> png_;
};

}  // namespace zorvek::capture
