/*
 * Turns "+"-joined key-combination texts into a Hotkey and back. parse_hotkey splits on '+', trims
 * and lower-cases each part, and tries it first as a modifier, then as a key. hotkey_text writes
 * each set modifier's first-listed name, then the key.
 */
#include "platform/hotkey.h"

#include "lib/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace zorvek {

namespace {

struct ModifierName {
  std::string_view name;
  Modifier bit;
};

// The first name of each modifier is its canonical one.
constexpr std::array<ModifierName, 7> kModifierNames{{
    {"cmd", kSuper},
    {"super", kSuper},
    {"ctrl", kCtrl},
    {"control", kCtrl},
    {"alt", kAlt},
    {"option", kAlt},
    {"shift", kShift},
}};

// Each alias maps to a name that is itself in kNamedKeys, so "enter" and "return" parse to equal
// hotkeys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kKeyAliases{{
    {"enter", "return"},
    {"escape", "esc"},
}};

constexpr std::array<std::string_view, 22> kNamedKeys{
    "space", "return",      "tab",          "backspace", "delete", "esc",    "up",    "down",
    "left",  "right",       "backslash",    "slash",     "comma",  "period", "minus", "equal",
    "plus",  "bracketleft", "bracketright", "semicolon", "quote",  "grave",
};

std::string trimmed_lower(std::string_view part) {
  std::string out(trim(part));
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Modifier> modifier_of(std::string_view name) {
  for (const auto& m : kModifierNames)
    if (m.name == name) return m.bit;
  return std::nullopt;
}

// The canonical name of a key, or nothing when it is not one.
std::optional<std::string> key_of(const std::string& name) {
  for (const auto& [alias, canonical] : kKeyAliases)
    if (name == alias) return std::string(canonical);
  // Input is already lower-cased, so "D" arrives here as "d" and is accepted.
  if (name.size() == 1 &&
      (std::islower(static_cast<unsigned char>(name[0])) || std::isdigit(static_cast<unsigned char>(name[0]))))
    return name;
  if (std::find(kNamedKeys.begin(), kNamedKeys.end(), name) != kNamedKeys.end()) return name;
  // Function keys f1 to f12 are accepted. "f13" fails the range check, and "f05" fails the
  // leading-zero check even though it reads as 5; at most two digits keep stoi in range.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 12 && name[1] != '0') return name;
  }
  return std::nullopt;
}

HotkeyParse fail(std::string why) { return HotkeyParse{{}, std::move(why)}; }

}  // namespace

HotkeyParse parse_hotkey(std::string_view text) {
  // The whole text is checked first, so a blank shortcut gets its own message rather than "empty
  // key name".
  if (trimmed_lower(text).empty()) return fail("the shortcut is empty");
  Hotkey hotkey;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string name = trimmed_lower(text.substr(start,
                                                       plus == std::string_view::npos ? text.npos : plus - start));
    // An empty part comes from a leading, trailing or doubled '+', as in "ctrl++d", so the plus
    // key can only be written "plus".
    if (name.empty()) return fail("empty key name in \"" + std::string(text) + "\"");
    if (auto m = modifier_of(name)) {
      // Names of the same modifier share a bit, so "ctrl+control+d" is refused as a duplicate.
      if (hotkey.modifiers & *m) return fail("the modifier \"" + name + "\" is given twice");
      hotkey.modifiers |= *m;
    } else if (auto key = key_of(name)) {
      if (!hotkey.key.empty()) return fail("more than one key: \"" + hotkey.key + "\" and \"" + *key + "\"");
      hotkey.key = *key;
    } else {
      return fail("unknown key name \"" + name + "\"");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (hotkey.key.empty()) return fail("no key besides the modifiers");
  // A combination grabbed for the whole desktop takes the key from every application: without
  // Ctrl, Alt or Cmd it would take ordinary typing (and pass it on to the pages).
  if (!(hotkey.modifiers & (kCtrl | kAlt | kSuper)))
    return fail("a shortcut needs Ctrl, Alt or Cmd, or it would take keys from ordinary typing");
  return HotkeyParse{std::move(hotkey), {}};
}

std::string hotkey_text(const Hotkey& hotkey) {
  std::string out;
  // Modifiers are written in this fixed order whatever order they were parsed in, so
  // "shift+ctrl+d" prints as "ctrl+shift+d".
  for (Modifier m : {kSuper, kCtrl, kAlt, kShift}) {
    if (!(hotkey.modifiers & m)) continue;
    for (const auto& n : kModifierNames)
      if (n.bit == m) {
        out += n.name;
        break;
      }
    out += '+';
  }
  return out + hotkey.key;
}

}  // namespace zorvek
