#pragma once
// The screen on X11: monitors from RandR, pixels through a MIT-SHM segment that is kept between
// grabs (a fresh segment costs more to touch than the grab itself). The object owns its own
// display connection, so it can be used from a worker thread while GTK owns the main one; it is
// not safe for concurrent calls, the caller serialises them. X errors of a grab come back as
// ScreenError, never through Xlib's process-wide error handler.
#include "platform/screen_source.h"

#include <memory>
#include <string>

namespace zorvek::platform::x11 {

class X11Screen final : public ScreenSource {
 public:
  // An empty name means $DISPLAY. The connection is opened on first use.
  explicit X11Screen(std::string display_name = {});
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  // RandR monitors in the server's order, physical pixels. Without RandR 1.5 the whole root
  // window is one monitor. When none is marked primary the first one is, as GDK decides.
  std::vector<MonitorBounds> monitors() override;
  // The part of the monitor that lies on the root window.
  BgrxView grab(const MonitorBounds& monitor) override;

 private:
  struct Connection;
  Connection& connection();
  std::string display_name_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace zorvek::platform::x11
