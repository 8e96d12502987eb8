#pragma once
// Which global shortcuts are registered and under which name, which held moves are running, and
// the replacement of the whole registered set by a new configuration. Free of any window system:
// the hotkeys go through the HotkeyService interface.
#include "shortcuts/shortcuts_config.h"
#include "platform/hotkey_service.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvek {

// Registration name → the shortcut text registered under it ("move_window_up" → "ctrl+up").
class RegisteredShortcuts {
 public:
  std::map<std::string, std::string> copy() const;
  bool empty() const;
  void replace(std::map<std::string, std::string> entries);
  // The first name, in name order, whose text parses to `hotkey`.
  std::optional<std::string> name_of(const Hotkey& hotkey) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// Direction → the stop flag of the held move running for it.
class MoveWindowState {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  // A new flag for the direction, or nothing when a move for it is already running.
  Flag start(const std::string& direction);
  // Stops the direction's move (only `flag`'s, when given: a newer move is left alone).
  void stop(const std::string& direction, const Flag& flag = nullptr);
  void stop_all();
  bool running(const std::string& direction) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Flag> flags_;
};

// One later step of a held move: nothing once its flag is set; when the keyboard no longer holds
// the combination (a release the program never saw: a grab broken by another client, a focus
// change) the move ends as a release would end it; otherwise `move` runs. False when it is over.
bool held_move_step(MoveWindowState& moves, const std::string& direction, const MoveWindowState::Flag& flag,
                    platform::HotkeyService& service, const Hotkey& hotkey, const std::function<void()>& move);

constexpr const char* kMovePrefix = "move_window_";
inline constexpr const char* kMoveDirections[] = {"up", "down", "left", "right"};

struct ShortcutFailure {
  std::string name;   // registration name, or the action id of a binding that does not parse
  std::string text;   // shortcut text
  std::string error;  // the parser's or the hotkey service's error
};

// Replaces every registered shortcut by the enabled bindings of `config`. A binding that does not
// parse, and a combination the service refuses, are reported through `report` and in the returned
// error; every other binding is registered.
std::optional<std::string> update_shortcuts(const ShortcutsConfig& config, platform::HotkeyService& service,
                                            RegisteredShortcuts& registry, MoveWindowState& moves,
                                            const std::function<void(const std::vector<ShortcutFailure>&)>& report);

// Whether `key` parses as a combination; a refused text is written to standard error.
bool validate_shortcut_key(const std::string& key);

}  // namespace zorvek
