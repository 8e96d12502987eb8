#pragma once
// The program's command line, read with GLib's option parser before anything else starts: asking
// for the usage text or the version, or giving an option the program does not know, never opens a
// window, grabs a key or touches the user's files.
#include <string>

namespace zorvek {

struct CommandLine {
  enum class Action { run, show_help, show_version, usage_error };
  Action action = Action::run;
  bool automation = false;  // let WebKit's WebDriver drive the windows
  // What to print for every action but run: the usage text, the version line, or the error line
  // followed by the usage text.
  std::string text;
};

CommandLine parse_command_line(int argc, char** argv);

// Prints the text of a command line whose action is not run (help and version on standard
// output, an error on standard error) and returns the exit status: 0, 1 when the help or version
// could not be written (said on standard error), or 2 for a usage error.
int finish_without_running(const CommandLine& command_line);

}  // namespace zorvek
