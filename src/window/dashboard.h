#pragma once
// The dashboard: a normal window the program creates (not the configuration), which closing only
// hides so its pages keep their state.
#include "shell/shell.h"

namespace zorvek {

WindowOptions dashboard_window_options();

// Creates the window "dashboard" at "/chats" and attaches its close handler. Does not check
// whether one exists; the shell refuses a second window with the same label.
WindowError create_dashboard_window(Shell& shell);

}  // namespace zorvek
