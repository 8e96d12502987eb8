#pragma once
// The program's assembly and its start-up step.
namespace zorvek {

class Shell;

// Assembles the application and runs it; returns the process exit status.
int run(int argc, char** argv);

// Runs once on the main thread when the loop is ready and "main" exists.
void setup_app(Shell& shell);

}  // namespace zorvek
