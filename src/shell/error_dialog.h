#pragma once
// A plain dialog for an error that stops the program, for the user who started it from the
// desktop and never sees standard error.

#include <string>

namespace zorvek {

// Shows `message` under the heading "Zorvek could not start" and returns when the user closes
// it. Does nothing when no display can be opened.
void show_startup_error(const std::string& message);

}  // namespace zorvek
