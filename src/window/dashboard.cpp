/*
 * Describes the dashboard window and creates it through the shell, attaching a close handler that
 * keeps the window alive by hiding it.
 */
#include "window/dashboard.h"

#include <cstdio>

namespace zorvek {

WindowOptions dashboard_window_options() {
  WindowOptions o;
  o.label = "dashboard";
  o.path = "/chats";
  o.title = "Zorvek \u2014 Dashboard";
  o.width = 1200;
  o.height = 800;
  o.min_width = 800;
  o.min_height = 600;
  o.decorations = true;
  o.visible = true;
  return o;
}

WindowError create_dashboard_window(Shell& shell) {
  const WindowOptions options = dashboard_window_options();
  if (auto error = shell.create_window(options)) return error;
  // A close request hides the window instead of destroying it.
  shell.on_close_request(options.label, [&shell, label = options.label] {
    // A failed hide is only written to stderr, and the handler returns true in both branches.
    if (auto error = shell.hide(label)) {
      std::fprintf(stderr, "Failed to hide dashboard window on close: %s\n", error->c_str());
      return true;
    }
    return true;
  });
  return std::nullopt;
}

}  // namespace zorvek
