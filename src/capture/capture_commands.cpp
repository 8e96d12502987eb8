/*
 * Binds the capture commands to the dispatcher. Each lambda keeps a reference to its capture
 * object and forwards the call to one of that object's methods.
 */
#include "capture/capture_commands.h"

namespace zorvek::capture {

void bind_capture_to_base64(Dispatcher& dispatcher, WholeMonitorCapture& capture, WindowFrameOf frame_of) {
  dispatcher.bind(kCaptureToBase64,
                  [&capture, frame_of = std::move(frame_of)](const CommandArgs&, const Caller& caller) {
                    // When no frame is known, an empty rectangle at the origin is passed on.
                    return capture.capture_to_base64(frame_of(caller).value_or(WindowRect{}));
                  });
}

void bind_area_capture(Dispatcher& dispatcher, AreaCapture& capture) {
  dispatcher.bind(kStartScreenCapture, [&capture](const CommandArgs&, const Caller&) { return capture.start(); });
  dispatcher.bind(kCaptureSelectedArea, [&capture](const CommandArgs& args, const Caller&) {
    // Both arguments are read by name from the command's arguments, and the caller is ignored.
    return capture.capture_selected_area(args.record<read_selection_coords>("coords"), args.u32("monitorIndex"));
  });
  dispatcher.bind(kCloseOverlayWindow, [&capture](const CommandArgs&, const Caller&) { return capture.cancel(); });
}

}  // namespace zorvek::capture
