#pragma once
// Area capture: every monitor is grabbed and kept, one selection window opens over each, and the
// rectangle the user drags is cut from the kept picture (so neither the windows nor their dimming
// are ever in it), encoded as PNG and announced with "captured-selection"; a cancel closes the
// windows and announces "capture-closed".
//
// Each capture gets a generation number under the one lock that also guards the kept pictures and
// the active flag. Window work happens on the UI thread and checks the generation there, so a
// capture that was cancelled or replaced while it was still grabbing or opening windows never
// leaves a window behind, never ends a newer capture, and never keeps the flag set.
#include "capture/area_geometry.h"
#include "lib/events.h"
#include "lib/reply.h"
#include "capture/selection_coords.h"
#include "platform/png/parallel_png.h"
#include "platform/screen_source.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::capture {

// One monitor's picture as grabbed: blue, green, red, unused per pixel, rows packed. Shared, so
// the selection window can show it while the capture keeps it.
struct MonitorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> bgrx;
};

// What the area capture needs from the desktop shell. Every call but layout() and on_ui() is made
// from inside on_ui(), on the UI thread.
class SelectionWindows {
 public:
  virtual ~SelectionWindows() = default;
  // Runs `fn` on the UI thread and returns when it has run (at once when already there).
  virtual void on_ui(const std::function<void()>& fn) = 0;
  // The shell's monitors.
  virtual std::vector<ShellMonitor> layout() = 0;
  // Opens and shows the selection window of monitor `index` at `rect`, above every other window,
  // showing `picture` (the monitor as grabbed); the primary monitor's window takes the keyboard
  // focus. The shell's error text on failure.
  virtual std::optional<std::string> open(std::size_t index, const LogicalRect& rect, bool primary,
                                          const MonitorImage& picture) = 0;
  // Closes every selection window at once (no close request that could be refused).
  virtual void close_all() = 0;
  // Whether the bar's window exists (cancel events go out only then).
  virtual bool has_main() = 0;
};

inline constexpr const char* kSelectionLabelPrefix = "capture-overlay-";

class AreaCapture {
 public:
  AreaCapture(std::unique_ptr<platform::ScreenSource> screen, SelectionWindows& windows, EventBus& events);

  // start_screen_capture: blocks for the grabs; call it from a worker thread.
  Reply start();
  // capture_selected_area: blocks for the encoding; call it from a worker thread.
  Reply capture_selected_area(const SelectionCoords& coords, std::uint32_t monitor_index);
  // close_overlay_window: any thread.
  Reply cancel();

  bool active();

 private:
  bool is_current(std::uint64_t generation);
  void end_if_current(std::uint64_t generation);

  std::unique_ptr<platform::ScreenSource> screen_;
  std::mutex screen_mutex_;  // the screen's connection and buffers serve one grab at a time
  SelectionWindows& windows_;
  EventBus& events_;
  // The whole-monitor capture's encoder; its strips serve one picture at a time.
  std::mutex png_mutex_;
  platform::png::ParallelPngWriter png_;

  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  bool active_ = false;
  std::map<std::uint32_t, MonitorImage> images_;
};

}  // namespace zorvek::capture
