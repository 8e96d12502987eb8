#pragma once
// resize_overlay, drag_overlay and move_window: the bar's size and position.
#include "shell/shell.h"

namespace zorvek {

void bind_overlay_commands(Dispatcher& dispatcher, Shell& shell);

}  // namespace zorvek
