#include "capture/shell_selection_windows.h"

#include <glib.h>

#include <climits>

namespace zorvek::capture {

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
  for (const auto& label : shell_.window_labels())
    if (label.rfind(kSelectionLabelPrefix, 0) == 0) shell_.destroy_window(label);
}

bool ShellSelectionWindows::has_main() { return shell_.has_window("main"); }

}  // namespace zorvek::capture
