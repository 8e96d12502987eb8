#pragma once
// Showing, focusing and toggling the dashboard window.
#include "shell/shell.h"

namespace zorvek {

// Shows and focuses the dashboard, creating it first when it is missing.
WindowError show_dashboard_window(Shell& shell);

inline const CommandDecl kOpenDashboard{"open_dashboard", Mode::Sync, {}};
inline const CommandDecl kToggleDashboard{"toggle_dashboard", Mode::Sync, {}};

void bind_dashboard_commands(Dispatcher& dispatcher, Shell& shell);

}  // namespace zorvek
