#pragma once
// A screenshot of the whole monitor that holds a window, as base64 PNG text.
#include "capture/monitor_choice.h"
#include "lib/reply.h"
#include "platform/png/parallel_png.h"
#include "platform/screen_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zorvek::capture {

// Encodes rows to a PNG file in the buffer; throws platform::png::PngError.
using PngEncoder = std::function<void(std::uint32_t width, std::uint32_t height, const platform::png::RowFiller& rows,
                                      std::vector<std::uint8_t>& out)>;

class WholeMonitorCapture {
 public:
  // Without an encoder, the parallel PNG writer on every core.
  explicit WholeMonitorCapture(std::unique_ptr<platform::ScreenSource> screen, PngEncoder encoder = {});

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
  platform::png::ParallelPngWriter writer_;
  PngEncoder encoder_;
  // Kept between captures: growing it once is cheaper than touching fresh memory each time.
  std::vector<std::uint8_t> png_;
};

}  // namespace zorvek::capture
