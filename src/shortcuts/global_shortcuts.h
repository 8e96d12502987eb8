#pragma once
// The global shortcuts of the running program: the commands that register them, the one handler
// every press and release reaches, and the held moves of the bar.
#include "platform/hotkey_service.h"
#include "shell/shell.h"
#include "shortcuts/shortcuts_config.h"
#include "shortcuts/shortcut_registry.h"

#include <memory>

namespace zorvek {

inline const CommandDecl kUpdateShortcuts{"update_shortcuts",
                                          Mode::Sync,
                                          {record_param<read_shortcuts_config>("config")}};
inline const CommandDecl kValidateShortcutKey{"validate_shortcut_key", Mode::Sync, {{"key", ParamType::Text}}};
inline const CommandDecl kGetRegisteredShortcuts{"get_registered_shortcuts", Mode::Sync, {}};
inline const CommandDecl kCheckShortcutsRegistered{"check_shortcuts_registered", Mode::Sync, {}};

class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(Shell& shell) : shell_(shell) {}

  // update_shortcuts, get_registered_shortcuts, check_shortcuts_registered, validate_shortcut_key.
  void bind_commands(Dispatcher& dispatcher);

  // Start-up, once the window system is there: the service's presses and releases come to
  // handle_shortcut_event. Nothing is registered until the bar sends its bindings.
  void setup(std::unique_ptr<platform::HotkeyService> service);

  // What a registered combination does when it is pressed or released.
  void handle_shortcut_event(const Hotkey& hotkey, platform::HotkeyState state);

  // A held move steps the bar this far every kMovePeriodMs.
  static constexpr int kMoveStep = 12;
  static constexpr unsigned kMovePeriodMs = 16;

 private:
  void run_action(const std::string& name);
  void start_move(const std::string& direction, const Hotkey& hotkey);
  void move_once(const std::string& direction);

  Shell& shell_;
  std::unique_ptr<platform::HotkeyService> service_;
  RegisteredShortcuts registry_;
  MoveWindowState moves_;
};

}  // namespace zorvek
