#pragma once
// Binds the whole-monitor capture command to the dispatcher.
#include "capture/area_capture.h"
#include "capture/whole_monitor_capture.h"
#include "lib/dispatcher.h"

#include <functional>
#include <optional>

namespace zorvek::capture {

// Where the shell places the calling window, in physical pixels: its outer frame; when that
// cannot be read, the frame of the monitor the shell puts the window on, else of the primary
// monitor; nothing when none is known (the capture then takes the monitor nearest the origin).
// Called on the command's worker thread.
using WindowFrameOf = std::function<std::optional<WindowRect>(const Caller&)>;

// `capture` must outlive the dispatcher's use of the binding.
void bind_capture_to_base64(Dispatcher& dispatcher, WholeMonitorCapture& capture, WindowFrameOf frame_of);

// start_screen_capture, capture_selected_area and close_overlay_window. `capture` must outlive the
// dispatcher's use of the binding.
void bind_area_capture(Dispatcher& dispatcher, AreaCapture& capture);

}  // namespace zorvek::capture
