#pragma once
// exit_app, set_always_on_top and set_app_icon_visibility.
#include "shell/panel.h"
#include "shell/shell.h"

namespace zorvek {

void bind_app_toggles(Dispatcher& dispatcher, Shell& shell, PanelRegistry& panels);

}  // namespace zorvek
