/*
 * Checks how update_shortcuts turns a ShortcutsConfig into registrations on a
 * platform::HotkeyService, records the name-to-combination pairs in RegisteredShortcuts, stops
 * held moves in MoveWindowState and passes refused bindings to a report callback. A fake service
 * keeps what it registered and can refuse combinations, so each test checks the returned error
 * text, the registry and what the service still holds. The fixture keeps one service, registry and
 * move state across calls, so a second update must replace what the first one left.
 * MoveWindowState, held_move_step and validate_shortcut_key are also tested on their own.
 */
#include "shortcuts/shortcut_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace zorvek {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Map = std::map<std::string, std::string>;

// Registers what nobody holds; combinations in `taken` belong to another application.
class FakeHotkeys : public platform::HotkeyService {
 public:
  // Combinations this fake holds, in registration order; matched with ==, so two spellings that
  // parse to the same Hotkey count as one.
  std::vector<Hotkey> registered;
  std::vector<std::string> log;
  // Matched against hotkey_text, so entries must be written in the form that function produces,
  // such as "ctrl+shift+m".
  std::set<std::string> taken;

  void set_handler(Handler) override {}
  // Logs before any check, so refused attempts appear in the log too; the refusal strings come
  // back word for word in update_shortcuts' error message.
  std::optional<std::string> register_hotkey(const Hotkey& h) override {
    log.push_back("register " + hotkey_text(h));
    if (taken.count(hotkey_text(h))) return "taken by another application";
    for (const auto& r : registered)
      if (r == h) return "already registered";
    registered.push_back(h);
    return std::nullopt;
  }
  // Answers "not registered" for a combination this fake never took.
  std::optional<std::string> unregister_hotkey(const Hotkey& h) override {
    log.push_back("unregister " + hotkey_text(h));
    for (auto it = registered.begin(); it != registered.end(); ++it)
      if (*it == h) {
        registered.erase(it);
        return std::nullopt;
      }
    return "not registered";
  }
  // One answer for every combination, so a test can make the keyboard report a key released
  // without any release event.
  bool held = false;
  bool is_held(const Hotkey&) override { return held; }
};

// Each tuple is action, key, enabled; bindings are keyed by action, so a repeated action keeps
// only its last tuple.
ShortcutsConfig config(std::initializer_list<std::tuple<const char*, const char*, bool>> bindings) {
  ShortcutsConfig c;
  for (const auto& [action, key, enabled] : bindings) c.bindings[action] = {action, key, enabled};
  return c;
}

struct UpdateShortcuts : ::testing::Test {
  FakeHotkeys service;
  RegisteredShortcuts registry;
  MoveWindowState moves;
  // One entry per report call; a run in which everything registers makes no call at all.
  std::vector<std::vector<ShortcutFailure>> reports;

  std::optional<std::string> update(const ShortcutsConfig& c) {
    return update_shortcuts(c, service, registry, moves,
                            [this](const std::vector<ShortcutFailure>& f) { reports.push_back(f); });
  }
};

// Disabled bindings are skipped before parsing, so "ctrl+nonsense" causes no error, and an enabled
// binding with an empty key is skipped quietly.
TEST_F(UpdateShortcuts, RegistersEnabledBindingsAndSkipsTheRest) {
  EXPECT_EQ(update(config({{"toggle_window", "ctrl+backslash", true},
                           {"screenshot", "ctrl+shift+s", false},
                           {"focus_input", "", true},
                           {"broken_but_off", "ctrl+nonsense", false},
                           {"my_custom", "alt+k", true}})),
            std::nullopt);
  // copy() gives a std::map, so entries compare in name order regardless of the order they were
  // registered.
  EXPECT_EQ(registry.copy(), (Map{{"my_custom", "alt+k"}, {"toggle_window", "ctrl+backslash"}}));
  EXPECT_EQ(service.registered.size(), 2u);
  EXPECT_THAT(reports, IsEmpty());
}

// move_window expands into four entries named move_window_<direction>, each being the trimmed
// modifier text plus "+direction".
TEST_F(UpdateShortcuts, MoveActionRegistersFourTrimmedDirections) {
  for (const char* key : {" ctrl ", "ctrl+shift"}) {
    ASSERT_EQ(update(config({{"move_window", key, true}})), std::nullopt) << key;
    // The padded spelling " ctrl " is expected back trimmed to "ctrl".
    const std::string m = key[0] == ' ' ? "ctrl" : key;
    EXPECT_EQ(registry.copy(), (Map{{"move_window_down", m + "+down"},
                                    {"move_window_left", m + "+left"},
                                    {"move_window_right", m + "+right"},
                                    {"move_window_up", m + "+up"}}));
  }
  // Only four remain after two rounds, so the second update unregistered the first round's four
  // instead of adding to them.
  EXPECT_EQ(service.registered.size(), 4u);
  // A key of blanks alone counts as empty: nothing is registered and nothing is reported.
  EXPECT_EQ(update(config({{"move_window", "   ", true}})), std::nullopt);
  EXPECT_THAT(registry.copy(), IsEmpty());
}

// The stored configuration is sent at every start: one bad binding (a move binding of Shift alone,
// a key name from an older version) must not cost the user every other shortcut.
TEST_F(UpdateShortcuts, AnUnparsableBindingIsRefusedAloneAndTheOthersApply) {
  ASSERT_EQ(update(config({{"toggle_window", "ctrl+backslash", true}})), std::nullopt);
  // A running move, to check that a partly failing update still stops it.
  const auto running = moves.start("up");

  // Failures are joined with "; " after one prefix, each as "name (combination) - reason", here in
  // the order move_window then zz_custom.
  EXPECT_EQ(update(config({{"toggle_window", "ctrl+k", true},
                           {"move_window", "shift", true},
                           {"screenshot", "ctrl+shift+s", true},
                           {"zz_custom", "ctrl+what", true}})),
            "Some shortcuts could not be registered: move_window (shift+up) - a shortcut needs Ctrl, Alt or Cmd, or it "
            "would take keys from ordinary typing; zz_custom (ctrl+what) - unknown key name \"what\"");
  EXPECT_EQ(registry.copy(), (Map{{"screenshot", "ctrl+shift+s"}, {"toggle_window", "ctrl+k"}}));
  EXPECT_EQ(service.registered.size(), 2u);
  // The flag from start() is set when the move is stopped, so true here means the update stopped
  // the running move.
  EXPECT_TRUE(running->load());
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].size(), 2u);
  EXPECT_EQ(reports[0][0].name, "move_window");
  // A move binding reports one failure, for the first direction it tried (up), not one failure per
  // direction.
  EXPECT_EQ(reports[0][0].text, "shift+up");
  EXPECT_EQ(reports[0][1].name, "zz_custom");
  EXPECT_EQ(reports[0][1].error, "unknown key name \"what\"");

  // A move key that is a whole combination fails with every arrow added: no direction registers.
  EXPECT_EQ(update(config({{"move_window", "ctrl+a", true}})),
            "Some shortcuts could not be registered: move_window (ctrl+a+up) - more than one key: \"a\" and \"up\"");
  // The earlier toggle_window and screenshot are gone too, because the new configuration no longer
  // lists them.
  EXPECT_THAT(registry.copy(), IsEmpty());
  EXPECT_THAT(service.registered, IsEmpty());
}

TEST_F(UpdateShortcuts, ANewConfigurationReplacesTheOldOneAndStopsHeldMoves) {
  ASSERT_EQ(update(config({{"toggle_window", "ctrl+backslash", true}, {"move_window", "ctrl", true}})), std::nullopt);
  const auto up = moves.start("up");
  ASSERT_EQ(update(config({{"toggle_window", "alt+backslash", true}})), std::nullopt);
  // Replacing the configuration sets the held move's flag and frees its direction.
  EXPECT_TRUE(up->load());
  EXPECT_FALSE(moves.running("up"));
  EXPECT_EQ(registry.copy(), (Map{{"toggle_window", "alt+backslash"}}));
  ASSERT_EQ(service.registered.size(), 1u);
  EXPECT_EQ(hotkey_text(service.registered[0]), "alt+backslash");

  // An empty configuration unregisters everything.
  ASSERT_EQ(update(ShortcutsConfig{}), std::nullopt);
  EXPECT_THAT(registry.copy(), IsEmpty());
  EXPECT_THAT(service.registered, IsEmpty());
}

// The second spelling of one combination is refused; the others register all the same.
TEST_F(UpdateShortcuts, RefusedCombinationsAreReportedAndTheRestRegister) {
  service.taken.insert("ctrl+shift+m");
  // a_first comes before b_second, so it takes ctrl+shift+d and b_second's spelling hits the
  // fake's "already registered".
  const auto error = update(config({{"a_first", "ctrl+shift+d", true},
                                    {"b_second", "shift+ctrl+d", true},
                                    {"system_audio", "ctrl+shift+m", true},
                                    {"toggle_window", "ctrl+backslash", true}}));
  EXPECT_EQ(error,
            "Some shortcuts could not be registered: b_second (shift+ctrl+d) - already registered; "
            "system_audio (ctrl+shift+m) - taken by another application");
  EXPECT_EQ(registry.copy(), (Map{{"a_first", "ctrl+shift+d"}, {"toggle_window", "ctrl+backslash"}}));
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].size(), 2u);
  EXPECT_EQ(reports[0][1].name, "system_audio");
  EXPECT_EQ(reports[0][1].text, "ctrl+shift+m");
  EXPECT_EQ(reports[0][1].error, "taken by another application");
}

// name_of looks up the parsed Hotkey, so letter case and modifier order do not matter, and each
// move direction maps to its expanded name.
TEST_F(UpdateShortcuts, TheRegistryFindsANameByCombinationHoweverWritten) {
  ASSERT_EQ(update(config({{"toggle_dashboard", "ctrl+shift+d", true}, {"move_window", "alt", true}})), std::nullopt);
  EXPECT_EQ(registry.name_of(parse_hotkey("SHIFT+ctrl+D").hotkey), "toggle_dashboard");
  EXPECT_EQ(registry.name_of(parse_hotkey("alt+left").hotkey), "move_window_left");
  EXPECT_EQ(registry.name_of(parse_hotkey("ctrl+d").hotkey), std::nullopt);
}

// start() returns a shared atomic flag, or a null pointer if that direction is already running;
// stop() sets the flag and frees the direction, and when stop() is given a flag it acts only if
// that flag belongs to the current move.
TEST(MoveWindowState, OneMovePerDirectionAndAnOldStopLeavesANewMoveAlone) {
  MoveWindowState moves;
  const auto first = moves.start("left");
  ASSERT_TRUE(first);
  EXPECT_FALSE(moves.start("left"));  // a key repeat starts nothing
  EXPECT_TRUE(moves.start("up"));
  moves.stop("left");
  EXPECT_TRUE(first->load());
  const auto second = moves.start("left");
  ASSERT_TRUE(second);
  // The first flag no longer matches the current move, so this stop changes nothing.
  moves.stop("left", first);  // the first move's own check comes late
  EXPECT_FALSE(second->load());
  EXPECT_TRUE(moves.running("left"));
  moves.stop("down");  // nothing running: nothing happens
  // stop_all sets every running move's flag and frees every direction.
  moves.stop_all();
  EXPECT_TRUE(second->load());
  EXPECT_FALSE(moves.running("up"));
}

// held_move_step runs the step and returns true only while the move is still current and the
// keyboard reports the key held; otherwise it returns false without stepping.
TEST(HeldMoveStep, MovesWhileHeldAndEndsWhenTheKeyboardNoLongerHoldsIt) {
  FakeHotkeys keyboard;
  MoveWindowState moves;
  const Hotkey up = parse_hotkey("ctrl+up").hotkey;
  int steps = 0;
  const auto flag = moves.start("up");
  keyboard.held = true;
  EXPECT_TRUE(held_move_step(moves, "up", flag, keyboard, up, [&] { ++steps; }));
  EXPECT_TRUE(held_move_step(moves, "up", flag, keyboard, up, [&] { ++steps; }));
  keyboard.held = false;  // released without the program seeing it
  // The keyboard no longer holds the key: the step ends the move itself, setting its flag and
  // freeing "up".
  EXPECT_FALSE(held_move_step(moves, "up", flag, keyboard, up, [&] { ++steps; }));
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(moves.running("up"));  // a new press starts a new move

  const auto stopped = moves.start("up");
  keyboard.held = true;
  moves.stop("up");  // the release, seen
  // The key is still held, but the move's flag is set, so no step runs.
  EXPECT_FALSE(held_move_step(moves, "up", stopped, keyboard, up, [&] { ++steps; }));
  EXPECT_EQ(steps, 2);
}

// A combination parses only with Ctrl, Alt or Cmd and exactly one ordinary key; "ctrl+shift" has
// modifiers only.
TEST(ValidateShortcutKey, AnswersWhetherTheTextParses) {
  EXPECT_TRUE(validate_shortcut_key("ctrl+shift+k"));
  EXPECT_FALSE(validate_shortcut_key("shift+k"));
  EXPECT_FALSE(validate_shortcut_key(""));
  EXPECT_FALSE(validate_shortcut_key("ctrl+shift"));
}

}  // namespace
}  // namespace zorvek
