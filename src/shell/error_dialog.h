#pragma once
// A plain dialog for an error that stops the program, for the user who started it from the
// desktop and never sees standard error.

#include <string>

namespace zorvek {

// Shows `message` under the heading "Zorvek could not start" and returns when the user closes
// it. Does nothing when no display can be opened.
void show_startup_error(const std::string& message);

// A question start-up cannot answer for the user, with two ways on.
struct StartupQuestion {
  std::string title;  // the window's
  std::string heading;
  std::string message;  // shown as text, never read as markup
  std::string decline;  // the cancelling button: Escape and the window's close take it too
  std::string accept;   // the default button: Return takes it
};

// Shows the question and returns true when the user takes `accept`; false for everything else,
// and when no display can be opened.
bool ask_at_startup(const StartupQuestion& question);

}  // namespace zorvek
