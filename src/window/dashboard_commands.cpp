/*
 * Serves the open_dashboard and toggle_dashboard commands. Opening shows and focuses the
 * dashboard, and creates it first when it is absent. Toggling hides a dashboard that is in view
 * and otherwise brings it forward. Each shell error gets a prefix naming the step that failed
 * before it becomes a reply.
 */
#include "window/dashboard_commands.h"

#include "window/dashboard.h"

namespace zorvek {

namespace {
constexpr const char* kDashboard = "dashboard";
}

WindowError show_dashboard_window(Shell& shell) {
  // An existing window is only shown and focused, so its close handler is attached once, when it
  // is created.
  if (shell.has_window(kDashboard)) {
    if (auto e = shell.show(kDashboard)) return "Failed to show dashboard window: " + *e;
    if (auto e = shell.focus(kDashboard)) return "Failed to focus dashboard window: " + *e;
    return std::nullopt;
  }
  if (auto e = create_dashboard_window(shell)) return "Failed to create dashboard window: " + *e;
  if (auto e = shell.show(kDashboard)) return "Failed to show new dashboard window: " + *e;
  if (auto e = shell.focus(kDashboard)) return "Failed to focus new dashboard window: " + *e;
  return std::nullopt;
}

namespace {

// An empty WindowError means success; otherwise its text becomes the failure reply.
Reply as_reply(const WindowError& e) { return e ? Reply::failure(*e) : Reply::success(); }

Reply toggle_dashboard(Shell& shell) {
  // A missing dashboard is created, shown and focused, so the first toggle always opens it.
  if (!shell.has_window(kDashboard)) return as_reply(show_dashboard_window(shell));
  const auto visible = shell.is_visible(kDashboard);
  // The window was just found to exist, so an empty visibility value is reported as a lookup
  // failure.
  if (!visible) return Reply::failure("Failed to check dashboard visibility: window not found: dashboard");
  // A minimized dashboard is not in view: the toggle brings it back.
  if (*visible && !shell.is_minimized(kDashboard).value_or(false)) {
    if (auto e = shell.hide(kDashboard)) return Reply::failure("Failed to hide dashboard window: " + *e);
    return Reply::success();
  }
  if (auto e = shell.show(kDashboard)) return Reply::failure("Failed to show dashboard window: " + *e);
  if (auto e = shell.focus(kDashboard)) return Reply::failure("Failed to focus dashboard window: " + *e);
  return Reply::success();
}

}  // namespace

void bind_dashboard_commands(Dispatcher& dispatcher, Shell& shell) {
  dispatcher.bind(kOpenDashboard,
                  [&shell](const CommandArgs&, const Caller&) { return as_reply(show_dashboard_window(shell)); });
  dispatcher.bind(kToggleDashboard, [&shell](const CommandArgs&, const Caller&) { return toggle_dashboard(shell); });
}

}  // namespace zorvek
