#include "capture/whole_monitor_capture.h"

#include "capture/pixel_convert.h"
#include "lib/base64.h"

#include <exception>
#include <string>

namespace zorvek::capture {

WholeMonitorCapture::WholeMonitorCapture(std::unique_ptr<platform::ScreenSource> screen, PngEncoder encoder)
    : screen_(std::move(screen)), encoder_(std::move(encoder)) {
  if (!encoder_)
    encoder_ = [this](std::uint32_t width, std::uint32_t height, const platform::png::RowFiller& rows,
                      std::vector<std::uint8_t>& out) { writer_.write(width, height, rows, out); };
}

Reply WholeMonitorCapture::capture_to_base64(const WindowRect& window) {
  std::lock_guard lock(mutex_);
  try {
    return capture_locked(window);
  } catch (const std::exception& e) {
    // Anything the steps below do not expect (out of memory, a broken invariant) still ends
    // the call with an answer instead of taking the worker thread down.
    return Reply::failure(std::string("Task panicked: ") + e.what());
  }
}

Reply WholeMonitorCapture::capture_locked(const WindowRect& window) {
  std::vector<platform::MonitorBounds> monitors;
  try {
    monitors = screen_->monitors();
  } catch (const platform::ScreenError& e) {
    return Reply::failure(std::string("Failed to get monitors: ") + e.what());
  }
  if (monitors.empty()) return Reply::failure("No monitors found");

  const auto chosen = choose_monitor(window, monitors);
  if (!chosen) return Reply::failure("Failed to determine target monitor");

  platform::BgrxView frame;
  try {
    frame = screen_->grab(monitors[*chosen]);
  } catch (const platform::ScreenError& e) {
    return Reply::failure(std::string("Failed to capture image: ") + e.what());
  }

  // Rows are converted as the encoder asks for them: no second full-size image.
  const auto rows = [&frame](std::uint32_t y, std::uint8_t* rgba) {
    bgrx_to_rgba_row(frame.data + y * frame.stride, rgba, frame.width);
  };
  try {
    encoder_(frame.width, frame.height, rows, png_);
  } catch (const platform::png::PngError& e) {
    return Reply::failure(std::string("Failed to encode to PNG: ") + e.what());
  }
  return Reply::success(base64::encode(png_));
}

}  // namespace zorvek::capture
