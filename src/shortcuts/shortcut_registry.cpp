/*
 * Keeps the table of registered shortcuts and the stop flags of held moves, each behind its own
 * mutex, and rebuilds the registered set from a configuration. update_shortcuts parses every
 * binding first, then stops all held moves, unregisters each entry of the current table, registers
 * the plan and stores only the combinations the service accepted. The table holds shortcut texts,
 * not parsed hotkeys, so name_of parses them again on each lookup. Flags are shared pointers, so a
 * move loop keeps its flag after stop erases it from the map.
 */
#include "shortcuts/shortcut_registry.h"

#include "lib/text.h"

#include <cstdio>

namespace zorvek {

namespace {

// Flushes at once so each message reaches standard error even if the process ends right after.
void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// One binding that parsed, kept with its registration name and its text so the table can store the
// text and a refused registration can quote it.
struct Planned {
  std::string name;
  std::string text;
  Hotkey hotkey;
};

}  // namespace

std::map<std::string, std::string> RegisteredShortcuts::copy() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool RegisteredShortcuts::empty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

void RegisteredShortcuts::replace(std::map<std::string, std::string> entries) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
}

// A linear scan that parses every stored text again; a text that no longer parses is skipped, and
// map order makes the first match the smallest name.
std::optional<std::string> RegisteredShortcuts::name_of(const Hotkey& hotkey) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, text] : entries_) {
    const auto parsed = parse_hotkey(text);
    if (parsed.ok() && parsed.hotkey == hotkey) return name;
  }
  return std::nullopt;
}

MoveWindowState::Flag MoveWindowState::start(const std::string& direction) {
  std::lock_guard lock(mutex_);
  // A second press of a direction already moving gets null, so the caller starts no second loop.
  if (flags_.count(direction)) return nullptr;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  flags_.emplace(direction, flag);
  return flag;
}

void MoveWindowState::stop(const std::string& direction, const Flag& flag) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(direction);
  // With a flag given, a stale loop ending after a newer move started for the same direction
  // leaves the newer move running; with no flag, whatever move is stored is stopped.
  if (it == flags_.end() || (flag && it->second != flag)) return;
  // The flag is set before the entry is erased so the loop, holding its own copy of the pointer,
  // quits at its next step.
  it->second->store(true, std::memory_order_relaxed);
  flags_.erase(it);
}

void MoveWindowState::stop_all() {
  std::lock_guard lock(mutex_);
  for (auto& [direction, flag] : flags_) flag->store(true, std::memory_order_relaxed);
  flags_.clear();
}

bool MoveWindowState::running(const std::string& direction) const {
  std::lock_guard lock(mutex_);
  return flags_.count(direction) != 0;
}

bool held_move_step(MoveWindowState& moves, const std::string& direction, const MoveWindowState::Flag& flag,
                    platform::HotkeyService& service, const Hotkey& hotkey, const std::function<void()>& move) {
  // The flag is checked first, so a stopped move neither asks the service nor moves again.
  if (flag->load(std::memory_order_relaxed)) return false;
  if (!service.is_held(hotkey)) {
    moves.stop(direction, flag);
    return false;
  }
  move();
  return true;
}

std::optional<std::string> update_shortcuts(const ShortcutsConfig& config, platform::HotkeyService& service,
                                            RegisteredShortcuts& registry, MoveWindowState& moves,
                                            const std::function<void(const std::vector<ShortcutFailure>&)>& report) {
  line("Updating shortcuts with " + std::to_string(config.bindings.size()) + " bindings");

  // 1. Everything is parsed before anything changes. A binding that does not parse is refused on
  // its own: the stored configuration is sent again at every start, so refusing all of it for one
  // bad binding would leave the user with no shortcut at all.
  std::vector<Planned> plan;
  std::vector<ShortcutFailure> failures;
  for (const auto& [action, binding] : config.bindings) {
    if (!binding.enabled || binding.key.empty()) continue;
    // For move_window the key holds only modifiers: "ctrl" plans "ctrl+up", "ctrl+down",
    // "ctrl+left" and "ctrl+right" under move_window_up and the like.
    if (action == "move_window") {
      const std::string modifiers(trim(binding.key));
      if (modifiers.empty()) continue;
      std::vector<Planned> moves_planned;
      for (const char* direction : kMoveDirections) {
        const std::string text = modifiers + "+" + direction;
        auto parsed = parse_hotkey(text);
        if (!parsed.ok()) {
          line("Invalid shortcut '" + text + "' for move_window: " + parsed.error);
          failures.push_back({action, text, parsed.error});
          // The four directions are all or nothing: the first one that does not parse drops those
          // already planned and is reported once.
          moves_planned.clear();
          break;
        }
        moves_planned.push_back({kMovePrefix + std::string(direction), text, std::move(parsed.hotkey)});
      }
      for (auto& p : moves_planned) plan.push_back(std::move(p));
      continue;
    }
    auto parsed = parse_hotkey(binding.key);
    if (!parsed.ok()) {
      line("Invalid shortcut '" + binding.key + "' for action '" + action + "': " + parsed.error);
      failures.push_back({action, binding.key, parsed.error});
      continue;
    }
    plan.push_back({action, binding.key, std::move(parsed.hotkey)});
  }

  // 2. Held moves stop; the old set is let go.
  moves.stop_all();
  // Works on a copy, so the service calls run without the registry's lock; a stored text that no
  // longer parses cannot be unregistered and is passed over.
  for (const auto& [name, text] : registry.copy()) {
    const auto parsed = parse_hotkey(text);
    if (!parsed.ok()) continue;
    if (auto e = service.unregister_hotkey(parsed.hotkey))
      line("Failed to unregister shortcut " + name + ": " + *e);
    else
      line("Unregistered shortcut: " + name + " -> " + text);
  }

  // 3. The new set, in the plan's order; a refusal does not stop the others.
  std::map<std::string, std::string> registered;
  for (const auto& p : plan) {
    if (auto e = service.register_hotkey(p.hotkey)) {
      line("Failed to register " + p.name + " shortcut: " + *e);
      failures.push_back({p.name, p.text, *e});
    } else {
      line("Registered shortcut: " + p.name + " -> " + p.text);
      registered.emplace(p.name, p.text);
    }
  }
  // Only accepted combinations are stored, so name_of never answers for one the service refused.
  registry.replace(std::move(registered));

  // With two failures the text reads "Some shortcuts could not be registered: a (x) - e1; b (y) -
  // e2".
  if (failures.empty()) return std::nullopt;
  report(failures);
  std::string error = "Some shortcuts could not be registered: ";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i) error += "; ";
    error += failures[i].name + " (" + failures[i].text + ") - " + failures[i].error;
  }
  return error;
}

bool validate_shortcut_key(const std::string& key) {
  const auto parsed = parse_hotkey(key);
  if (!parsed.ok()) line("Invalid shortcut '" + key + "': " + parsed.error);
  return parsed.ok();
}

}  // namespace zorvek
