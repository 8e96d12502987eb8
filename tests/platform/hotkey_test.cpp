/*
 * Checks the shortcut text parser and writer: every key name the page offers round-trips under
 * several modifier prefixes, aliases and spellings map to the same modifier bits and key, and each
 * kind of bad text gets its own error message. A parsed result is used only after its ok() has
 * been asserted, since the tests compare its hotkey and error fields directly.
 */
#include "platform/hotkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

// Every key name the shortcuts page can produce parses and writes back as itself.
TEST(Hotkey, EveryNameThePageProducesRoundTrips) {
  // 26 letters, 10 digits, f1 to f12 and the 22 names below make 70 keys, so 420 texts are tried
  // across the six prefixes.
  std::vector<std::string> keys;
  for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int i = 1; i <= 12; ++i) keys.push_back("f" + std::to_string(i));
  for (const char* k : {"space", "return",      "tab",          "backspace", "delete", "esc",    "up",    "down",
                        "left",  "right",       "backslash",    "slash",     "comma",  "period", "minus", "equal",
                        "plus",  "bracketleft", "bracketright", "semicolon", "quote",  "grave"})
    keys.push_back(k);
  // Each prefix is written in the order the writer must produce for the text to come back
  // unchanged: cmd, then ctrl, then alt, then shift.
  const std::vector<std::string> prefixes = {"ctrl+", "alt+", "cmd+", "ctrl+shift+", "ctrl+alt+shift+", "cmd+ctrl+"};
  for (const auto& prefix : prefixes)
    for (const auto& key : keys) {
      const std::string text = prefix + key;
      const auto parsed = parse_hotkey(text);
      // ASSERT rather than EXPECT, so a failed parse is never handed to hotkey_text.
      ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error;
      EXPECT_EQ(hotkey_text(parsed.hotkey), text);
    }
}

TEST(Hotkey, ModifiersAndKey) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    const char* key;
  };
  // cmd and super both give kSuper, option and alt both give kAlt, and control gives kCtrl.
  const Case cases[] = {
      {"ctrl+shift+d", kCtrl | kShift, "d"},
      {"cmd+up", kSuper, "up"},
      {"option+f4", kAlt, "f4"},
      {"alt+f4", kAlt, "f4"},
      {"super+a", kSuper, "a"},
      {"control+backslash", kCtrl, "backslash"},
      {"ctrl+shift+1", kCtrl | kShift, "1"},
      {"cmd+ctrl+alt+shift+f12", kSuper | kCtrl | kAlt | kShift, "f12"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_hotkey(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.hotkey.modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed.hotkey.key, c.key) << c.text;
  }
}

// Texts written differently name the same combination, so a duplicate is found however written.
TEST(Hotkey, SpellingsOfOneCombinationAreEqual) {
  // Within a group, texts differ only in letter case, blanks around the parts, modifier order, or
  // an alias (super, enter, control, option, escape); each must equal the group's first parse.
  const std::vector<std::vector<const char*>> groups = {
      {"cmd+shift+d", "shift+cmd+d", "CMD+Shift+D", " cmd + shift + d ", "super+shift+d"},
      {"ctrl+return", "ctrl+enter", "control+Return"},
      {"alt+esc", "option+escape"},
  };
  for (const auto& group : groups) {
    const auto first = parse_hotkey(group.front());
    ASSERT_TRUE(first.ok());
    for (const char* text : group) {
      const auto other = parse_hotkey(text);
      ASSERT_TRUE(other.ok()) << text;
      EXPECT_EQ(other.hotkey, first.hotkey) << text;
    }
  }
  // Equality also depends on the modifier bits, not only on the key.
  EXPECT_NE(parse_hotkey("ctrl+a").hotkey, parse_hotkey("ctrl+shift+a").hotkey);
  EXPECT_NE(parse_hotkey("ctrl+a").hotkey, parse_hotkey("alt+a").hotkey);
}

TEST(Hotkey, InvalidTextsSayWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Names are only f1 to f12 with no leading zero, and punctuation must be given by name. An empty
  // part quotes the whole text, while an unknown name quotes just that part. Shift alone does not
  // count as a modifier here.
  const Case cases[] = {
      {"", "the shortcut is empty"},
      {"   ", "the shortcut is empty"},
      {"ctrl", "no key besides the modifiers"},
      {"ctrl+shift", "no key besides the modifiers"},
      {"ctrl++a", "empty key name in \"ctrl++a\""},
      {"ctrl+a+", "empty key name in \"ctrl+a+\""},
      {"+a", "empty key name in \"+a\""},
      {"ctrl+hello", "unknown key name \"hello\""},
      {"ctrl+f13", "unknown key name \"f13\""},
      {"ctrl+f0", "unknown key name \"f0\""},
      {"ctrl+f01", "unknown key name \"f01\""},
      {"ctrl+!", "unknown key name \"!\""},
      {"ctrl+a+b", "more than one key: \"a\" and \"b\""},
      {"ctrl+ctrl+a", "the modifier \"ctrl\" is given twice"},
      {"cmd+super+a", "the modifier \"super\" is given twice"},
      {"k", "a shortcut needs Ctrl, Alt or Cmd, or it would take keys from ordinary typing"},
      {"shift+k", "a shortcut needs Ctrl, Alt or Cmd, or it would take keys from ordinary typing"},
      {"f5", "a shortcut needs Ctrl, Alt or Cmd, or it would take keys from ordinary typing"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_hotkey(c.text);
    EXPECT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace zorvek
