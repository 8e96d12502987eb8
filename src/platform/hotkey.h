#pragma once
// Key-combination texts as the pages write them ("ctrl+shift+d", "cmd+up"): lower-case names
// joined by "+". Parsing is pure and deterministic; two texts name the same combination exactly
// when they parse to equal hotkeys.
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

enum Modifier : std::uint8_t {
  kShift = 1 << 0,
  kCtrl = 1 << 1,
  kAlt = 1 << 2,    // "alt" or "option"
  kSuper = 1 << 3,  // "cmd" (or "super"): the Super key
};

struct Hotkey {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::string key;             // canonical key name, e.g. "d", "up", "f5", "return"

  bool operator==(const Hotkey&) const = default;
};

struct HotkeyParse {
  Hotkey hotkey;
  std::string error;  // empty when the text parsed
  bool ok() const { return error.empty(); }
};

// Parts are trimmed and read without regard to case; exactly one key, and at least one of Ctrl,
// Alt and Cmd besides any Shift.
HotkeyParse parse_hotkey(std::string_view text);

// The canonical text: modifiers in the order cmd, ctrl, alt, shift, then the key.
std::string hotkey_text(const Hotkey& hotkey);

}  // namespace zorvek
