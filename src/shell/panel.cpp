/*
 * Records which windows are panels and the level of each, and sets up "main" as one at start-up.
 * make_panel takes the window off the taskbar, then registers it at level 0. set_level stores the
 * level under the mutex and calls the Shell after releasing it. init_panel ends the process when
 * "main" cannot become a panel.
 */
#include "shell/panel.h"

#include <cstdio>

namespace zorvek {

WindowError PanelRegistry::make_panel(Shell& shell, const std::string& label) {
  if (!shell.has_window(label)) return "window not found: " + label;
  if (auto e = shell.set_skip_taskbar(label, true)) return e;
  std::lock_guard lock(mutex_);
  // A second call keeps the level already stored, since emplace does not overwrite.
  levels_.emplace(label, kNormalLevel);
  return std::nullopt;
}

bool PanelRegistry::is_panel(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return levels_.count(label) != 0;
}

WindowError PanelRegistry::set_level(Shell& shell, const std::string& label, int level) {
  {
    std::lock_guard lock(mutex_);
    auto it = levels_.find(label);
    if (it == levels_.end()) return "not a panel: " + label;
    it->second = level;
  }
  // Levels 4 and 5 keep the window above; 0 or below lets others cover it.
  return shell.set_keep_above(label, level > 0);
}

std::optional<int> PanelRegistry::level(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = levels_.find(label);
  if (it == levels_.end()) return std::nullopt;
  return it->second;
}

std::string panel_focus_line(bool active, const std::string& product_name) {
  if (!active) return "[info]: panel resigned from key window!";
  // A product named My "App" gives the quoted text "My \"App\"".
  std::string quoted = "\"";
  for (char c : product_name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "[info]: " + quoted + "\" panel becomes key window!";
}

void init_panel(Shell& shell, PanelRegistry& panels) {
  if (auto e = panels.make_panel(shell, "main")) {
    std::fprintf(stderr, "Failed to setup main window: %s\n", e->c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  shell.on_active_changed("main", [name = shell.config().package.product_name](bool active) {
    std::printf("%s\n", panel_focus_line(active, name).c_str());
    std::fflush(stdout);
  });
  panels.set_level(shell, "main", PanelRegistry::kStartLevel);
}

}  // namespace zorvek
