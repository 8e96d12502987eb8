#include "capture/shell_selection_windows.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <climits>

namespace zorvek::capture {

namespace {

// The window manager's frame around `window`: its ancestor just below the root window (the window
// itself when nothing frames it). A window shown a moment ago may be in the middle of being framed:
// it is given up to `limit_ms` to be either framed or on the screen unframed (no window manager).
::Window frame_of(Display* dpy, ::Window window, int limit_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  for (;;) {
    ::Window top = window;
    for (;;) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(dpy, top, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable;
    if (top != window || viewable || g_get_monotonic_time() >= deadline) return top;
    g_usleep(1000);
  }
}

// Waits, at most `limit_ms`, until the window manager has destroyed `frames`. It takes a frame
// down a moment after the window in it is gone; until then the frame covers where the window was,
// and a grab of the screen would see it.
void wait_frames_gone(Display* dpy, const std::vector<::Window>& frames, int limit_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  for (;;) {
    bool left = false;
    for (::Window frame : frames) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, frame, &a)) left = true;
    }
    if (!left || g_get_monotonic_time() >= deadline) return;
    g_usleep(1000);
  }
}

}  // namespace

void ShellSelectionWindows::on_ui(const std::function<void()>& fn) {
  Shell::call_on_main([&] {
    fn();
    return true;
  });
}

std::vector<ShellMonitor> ShellSelectionWindows::layout() {
  const auto monitors = Shell::call_on_main([&] { return shell_.monitors(); });
  std::vector<ShellMonitor> out;
  for (const auto& m : monitors) out.push_back({m.physical, static_cast<double>(m.scale)});
  return out;
}

std::optional<std::string> ShellSelectionWindows::open(std::size_t index, const LogicalRect& rect, bool primary) {
  if (rect.width <= 0 || rect.height <= 0 || rect.width > INT_MAX || rect.height > INT_MAX)
    return "invalid window size";
  WindowOptions o;
  o.label = kSelectionLabelPrefix + std::to_string(index);
  o.path = "/index.html";
  o.title = "Screen Capture";
  o.width = static_cast<int>(rect.width);
  o.height = static_cast<int>(rect.height);
  o.resizable = false;
  o.decorations = false;
  o.transparent = true;
  o.visible = false;
  o.focus = true;
  o.always_on_top = true;
  o.all_workspaces = true;
  o.skip_taskbar = true;
  if (auto error = shell_.create_window(o)) return error;
  if (auto error = shell_.set_logical_position(o.label, Point{rect.x, rect.y})) return error;
  // Closing one window ends the whole capture. Run later, not inside the request: ending it
  // destroys this very window while its handler would still be running.
  shell_.on_close_request(o.label, [this] {
    auto* later = new std::function<void()>(on_close_request_);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        later, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  });
  // Shown at once: the page is transparent until it has drawn its dimming, and the picture was
  // taken before, so nothing waits on a fixed delay. Failures from here on are not the capture's.
  shell_.show(o.label);
  shell_.set_keep_above(o.label, true);
  if (primary) shell_.focus(o.label);
  return std::nullopt;
}

void ShellSelectionWindows::close_all() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  std::vector<::Window> frames;
  // Windows already gone on the server come back as X errors: trapped, not fatal.
  gdk_x11_display_error_trap_push(display);
  for (const auto& label : shell_.window_labels()) {
    if (label.rfind(kSelectionLabelPrefix, 0) != 0) continue;
    if (auto id = shell_.x11_window(label)) {
      const ::Window frame = frame_of(dpy, *id, 100);
      if (frame != *id) frames.push_back(frame);
    }
    shell_.destroy_window(label);
  }
  // A capture that grabs the screen next (a new start while one was open) must not find the
  // frames there. Usually a few milliseconds.
  wait_frames_gone(dpy, frames, 250);
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool ShellSelectionWindows::has_main() { return shell_.has_window("main"); }

}  // namespace zorvek::capture
