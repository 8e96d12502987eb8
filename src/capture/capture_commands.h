#pragma once
// The screen-capture commands: the whole monitor, and an area the user selects.
#include "capture/area_capture.h"
#include "capture/selection_coords.h"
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

inline const CommandDecl kCaptureToBase64{"capture_to_base64", Mode::Async, {}};
inline const CommandDecl kStartScreenCapture{"start_screen_capture", Mode::Async, {}};
inline const CommandDecl kCaptureSelectedArea{"capture_selected_area",
                                              Mode::Async,
                                              {record_param<read_selection_coords>("coords"),
                                               {"monitorIndex", ParamType::U32}}};
// The page also sends why it cancels; the reason changes nothing.
inline const CommandDecl kCloseOverlayWindow{"close_overlay_window", Mode::Sync, {}};

// `capture` must outlive the dispatcher's use of the binding.
void bind_capture_to_base64(Dispatcher& dispatcher, WholeMonitorCapture& capture, WindowFrameOf frame_of);

// start_screen_capture, capture_selected_area and close_overlay_window. `capture` must outlive the
// dispatcher's use of the binding.
void bind_area_capture(Dispatcher& dispatcher, AreaCapture& capture);

}  // namespace zorvek::capture
