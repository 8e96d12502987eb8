#pragma once
// Where a key name of the shortcut texts sits on the keyboard, by XKB's names for key positions
// ("AE01" is the key right of the one left of 1 on a US keyboard: it types 1 there).
#include <string_view>

namespace zorvek::platform::x11 {

// The XKB name of the key that types `key` on a US layout, for the letters, digits and
// punctuation names; empty for every other name (arrows, function keys, Return, …).
std::string_view us_key_place(std::string_view key);

}  // namespace zorvek::platform::x11
