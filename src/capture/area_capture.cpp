#include "capture/area_capture.h"

#include "capture/pixel_convert.h"
#include "lib/base64.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace zorvek::capture {

namespace {

MonitorImage copy_of(const platform::BgrxView& view) {
  const std::size_t row = std::size_t{view.width} * 4;
  auto bgrx = std::make_shared<std::vector<std::uint8_t>>();
  // Filled row by row as it grows: fresh memory is touched once, not cleared first.
  bgrx->reserve(row * view.height);
  for (std::uint32_t y = 0; y < view.height; ++y)
    bgrx->insert(bgrx->end(), view.data + y * view.stride, view.data + y * view.stride + row);
  return {view.width, view.height, std::move(bgrx)};
}

}  // namespace

AreaCapture::AreaCapture(std::unique_ptr<platform::ScreenSource> screen, SelectionWindows& windows, EventBus& events)
    : screen_(std::move(screen)), windows_(windows), events_(events) {}

bool AreaCapture::active() {
  std::lock_guard lock(mutex_);
  return active_;
}

bool AreaCapture::is_current(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation_ == generation;
}

void AreaCapture::end_if_current(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation_ == generation) active_ = false;
}

Reply AreaCapture::start() {
  std::vector<platform::MonitorBounds> monitors;
  try {
    std::lock_guard lock(screen_mutex_);
    monitors = screen_->monitors();
  } catch (const platform::ScreenError& e) {
    return Reply::failure(std::string("Failed to get monitors: ") + e.what());
  }
  if (monitors.empty()) return Reply::failure("No monitors found");

  const std::vector<ShellMonitor> layout = windows_.layout();
  if (layout.size() != monitors.size())
    std::fprintf(stderr,
                 "Monitor count mismatch between capture (%zu) and layout (%zu); falling back to capture dimensions\n",
                 monitors.size(), layout.size());

  if (active()) cancel();
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = ++generation_;
    active_ = true;
  }

  std::map<std::uint32_t, MonitorImage> images;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    try {
      std::lock_guard lock(screen_mutex_);
      images.emplace(static_cast<std::uint32_t>(i), copy_of(screen_->grab(monitors[i])));
    } catch (const platform::ScreenError& e) {
      end_if_current(generation);
      return Reply::failure("Failed to capture monitor " + std::to_string(i) + ": " + e.what());
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Cancelled or replaced while grabbing: its cancel event has gone out, nothing is left to do.
    if (generation_ != generation) return Reply::success();
    images_ = std::move(images);
  }

  std::optional<std::string> failure;
  std::size_t failed = 0;
  windows_.on_ui([&] {
    // Window work and cancels are serialised on this thread; a capture that is no longer current
    // here opens nothing, and whichever capture is current closes every older window first.
    if (!is_current(generation)) return;
    windows_.close_all();
    for (std::size_t i = 0; i < monitors.size() && is_current(generation); ++i) {
      MonitorImage picture;  // shares the kept pixels
      {
        std::lock_guard lock(mutex_);
        if (auto it = images_.find(static_cast<std::uint32_t>(i)); it != images_.end()) picture = it->second;
      }
      if (auto error = windows_.open(i, selection_window_rect(monitors[i], i, layout), monitors[i].primary, picture)) {
        failure = std::move(error);
        failed = i;
        end_if_current(generation);
        return;
      }
    }
  });
  if (failure) return Reply::failure("Failed to create overlay window " + std::to_string(failed) + ": " + *failure);
  return Reply::success();
}

Reply AreaCapture::capture_selected_area(const SelectionCoords& coords, std::uint32_t monitor_index) {
  MonitorImage image;
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    // A selection ends the capture's active mark whatever comes of it: a start after a refused
    // selection then has no capture to cancel, and announces no "capture-closed" (it closes the
    // windows left open all the same).
    active_ = false;
    auto it = images_.find(monitor_index);
    if (it == images_.end())
      return Reply::failure("No captured image found for monitor " + std::to_string(monitor_index));
    generation = generation_;
    image = std::move(it->second);
    images_.erase(it);
  }
  // A failed attempt keeps the picture, so the user can drag again on the same monitor.
  const auto give_back = [&] {
    std::lock_guard lock(mutex_);
    if (generation_ == generation) images_.emplace(monitor_index, std::move(image));
  };

  const auto rect = clamp_selection(coords, image.width, image.height);
  if (!rect) {
    give_back();
    return Reply::failure("Invalid selection dimensions");
  }
  const std::size_t stride = std::size_t{image.width} * 4;
  // Rows are converted as the encoder's threads ask for them, each into its own buffer.
  const auto rows = [&](std::uint32_t y, std::uint8_t* rgba) {
    bgrx_to_rgba_row(image.bgrx->data() + (std::size_t{rect->y} + y) * stride + std::size_t{rect->x} * 4, rgba,
                     rect->width);
  };
  std::vector<std::uint8_t> png;
  try {
    std::lock_guard lock(png_mutex_);
    png_.write(rect->width, rect->height, rows, png);
  } catch (const platform::png::PngError& e) {
    give_back();
    return Reply::failure(std::string("Failed to encode to PNG: ") + e.what());
  }
  std::string base64 = base64::encode(png);

  {
    std::lock_guard lock(mutex_);
    // Cancelled or replaced meanwhile (or another monitor's selection came first): the windows and
    // the listeners now belong to another capture, or to none.
    if (generation_ != generation) return Reply::success(std::move(base64));
    images_.clear();
    active_ = false;
    generation = ++generation_;
  }
  windows_.on_ui([&] {
    if (is_current(generation)) windows_.close_all();
  });
  events_.emit("captured-selection", base64);
  return Reply::success(std::move(base64));
}

Reply AreaCapture::cancel() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    images_.clear();
    active_ = false;
  }
  bool has_main = false;
  windows_.on_ui([&] {
    windows_.close_all();
    has_main = windows_.has_main();
  });
  if (has_main) events_.emit("capture-closed");
  return Reply::success();
}

}  // namespace zorvek::capture
