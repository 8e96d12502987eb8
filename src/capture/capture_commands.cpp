#include "capture/capture_commands.h"

namespace zorvek::capture {

void bind_capture_to_base64(Dispatcher& dispatcher, WholeMonitorCapture& capture, WindowFrameOf frame_of) {
  dispatcher.bind("capture_to_base64", [&capture, frame_of = std::move(frame_of)](const CommandArgs&,
                                                                                 const Caller& caller) {
    return capture.capture_to_base64(frame_of(caller).value_or(WindowRect{}));
  });
}

}  // namespace zorvek::capture
