/*
 * Binds three synchronous commands: quitting, moving the main window between the normal and the
 * always-on-top level through the panel registry, and showing or hiding the taskbar entry of every
 * window that is not a panel.
 */
#include "shortcuts/app_toggles.h"

#include <cstdio>

namespace zorvek {

void bind_app_toggles(Dispatcher& dispatcher, Shell& shell, PanelRegistry& panels) {
  dispatcher.bind(kExitApp, [&shell](const CommandArgs&, const Caller&) {
    shell.quit(0);
    return Reply::success();
  });
  dispatcher.bind(kSetAlwaysOnTop, [&shell, &panels](const CommandArgs& a, const Caller&) {
    if (!shell.has_window("main")) return Reply::failure("Main window not found");
    const int level = a.boolean("enabled") ? PanelRegistry::kAlwaysOnTopLevel : PanelRegistry::kNormalLevel;
    if (auto e = panels.set_level(shell, "main", level)) return Reply::failure("Failed to set always on top: " + *e);
    return Reply::success();
  });
  // The application's taskbar presence is its dashboard's entry; the bar, a panel, never has one.
  dispatcher.bind(kSetAppIconVisibility, [&shell, &panels](const CommandArgs& a, const Caller&) {
    const bool visible = a.boolean("visible");
    // The default is set first, so windows created later follow it too.
    shell.set_taskbar_default(!visible);
    for (const auto& label : shell.window_labels()) {
      if (panels.is_panel(label)) continue;
      // Stops at the first failure; the windows before it keep the new setting, and the windows
      // after it stay unchanged.
      if (auto e = shell.set_skip_taskbar(label, !visible)) {
        const std::string text = "Failed to set activation policy: " + *e;
        std::fprintf(stderr, "%s\n", text.c_str());
        return Reply::failure(text);
      }
    }
    return Reply::success();
  });
}

}  // namespace zorvek
