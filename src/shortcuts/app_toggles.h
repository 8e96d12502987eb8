/*
 * Declares the three commands' names, modes and parameters, to which bind_app_toggles attaches
 * handlers.
 */
#pragma once
// exit_app, set_always_on_top and set_app_icon_visibility.
#include "shell/panel.h"
#include "shell/shell.h"

namespace zorvek {

inline const CommandDecl kExitApp{"exit_app", Mode::Sync, {}};
inline const CommandDecl kSetAlwaysOnTop{"set_always_on_top", Mode::Sync, {{"enabled", ParamType::Bool}}};
inline const CommandDecl kSetAppIconVisibility{"set_app_icon_visibility", Mode::Sync, {{"visible", ParamType::Bool}}};

void bind_app_toggles(Dispatcher& dispatcher, Shell& shell, PanelRegistry& panels);

}  // namespace zorvek
