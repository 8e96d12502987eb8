/*
 * Maps a shortcut key name to the XKB position name of the key that types it on a US layout.
 * Letters and digits are found by table index, punctuation by a linear search over name pairs, and
 * any other name gives an empty view.
 */
#include "platform/x11/key_places.h"

#include <array>
#include <utility>

namespace zorvek::platform::x11 {

namespace {

// Indexed by the letter's offset from 'a': "a" is index 0, giving "AC01", and "z" is index 25.
constexpr std::array<std::string_view, 26> kLetters{
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01",
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kPunctuation{{
    {"minus", "AE11"},
    {"equal", "AE12"},
    {"bracketleft", "AD11"},
    {"bracketright", "AD12"},
    {"backslash", "BKSL"},
    {"semicolon", "AC10"},
    {"quote", "AC11"},
    {"grave", "TLDE"},
    {"comma", "AB08"},
    {"period", "AB09"},
    {"slash", "AB10"},
}};

}  // namespace

std::string_view us_key_place(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return kLetters[key[0] - 'a'];
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
    static constexpr std::array<std::string_view, 9> digits{"AE01", "AE02", "AE03", "AE04", "AE05",
                                                            "AE06", "AE07", "AE08", "AE09"};
    // "1" gives index 0 and "AE01"; "0" follows "AE09" in the same row as "AE10", so it needs its
    // own case below.
    return digits[key[0] - '1'];
  }
  if (key == "0") return "AE10";
  for (const auto& [name, place] : kPunctuation)
    if (name == key) return place;
  // Anything else, such as an uppercase letter or a longer name like "return", ends here; callers
  // test the result with empty().
  return {};
}

}  // namespace zorvek::platform::x11
