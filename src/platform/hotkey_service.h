#pragma once
// The system-wide hotkey service: registers key combinations with the window system and reports
// each press and release of a registered one to a single handler. All calls and the handler run
// on the main thread.
#include "platform/hotkey.h"

#include <functional>
#include <optional>
#include <string>

namespace zorvek::platform {

enum class HotkeyState { Pressed, Released };

class HotkeyService {
 public:
  using Handler = std::function<void(const Hotkey&, HotkeyState)>;
  virtual ~HotkeyService() = default;

  virtual void set_handler(Handler handler) = 0;
  // An error text when the combination cannot be had: already registered (by this program or,
  // for the window system, by another application), or no key of the keyboard produces it.
  virtual std::optional<std::string> register_hotkey(const Hotkey& hotkey) = 0;
  virtual std::optional<std::string> unregister_hotkey(const Hotkey& hotkey) = 0;
  // Whether the combination's key and every one of its modifiers are down right now.
  virtual bool is_held(const Hotkey& hotkey) = 0;
};

}  // namespace zorvek::platform
