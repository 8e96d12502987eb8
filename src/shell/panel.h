#pragma once
// The bar as a floating panel: on every workspace, out of the taskbar and pager, never focused
// when shown but able to take the keyboard when clicked (the ask panel needs typing). Its window
// level is kept as a number; any level above 0 keeps it above other windows.
#include "shell/shell.h"

#include <map>
#include <mutex>
#include <string>

namespace zorvek {

class PanelRegistry {
 public:
  // Turns the window into a panel and registers it under its label.
  WindowError make_panel(Shell& shell, const std::string& label);
  bool is_panel(const std::string& label) const;
  WindowError set_level(Shell& shell, const std::string& label, int level);
  std::optional<int> level(const std::string& label) const;

  static constexpr int kStartLevel = 4;
  static constexpr int kAlwaysOnTopLevel = 5;
  static constexpr int kNormalLevel = 0;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> levels_;
};

// The two lines written to standard output when the panel gains or loses the keyboard.
std::string panel_focus_line(bool active, const std::string& product_name);

// Start-up: makes "main" the panel at level 4 and reports its focus changes on standard output.
// A failure is fatal.
void init_panel(Shell& shell, PanelRegistry& panels);

}  // namespace zorvek
