#pragma once
// Which windows may call which plug-in commands: the program's grant, checked by the shell.
#include <set>
#include <string>

namespace zorvek {

// The plug-in commands ("plugin:<name>|<command>") granted to the windows of the capability.
struct Capability {
  std::set<std::string, std::less<>> windows;
  std::set<std::string, std::less<>> commands;
};

}  // namespace zorvek
