/*
 * Turns global hotkeys into actions. setup installs the hotkey service and routes each press and
 * release to handle_shortcut_event, which looks up the hotkey's registered name. Move shortcuts
 * start or stop a repeating move of the main window on a GLib timer. Every other shortcut waits
 * until the keys queued for a page are taken, then run_action shows, hides or focuses windows or
 * emits events to the pages. bind_commands lets pages replace, list, check and validate the
 * shortcuts, and it shares registry_ and moves_ with the event path.
 */
#include "shortcuts/global_shortcuts.h"

#include "window/dashboard_commands.h"
#include "window/overlay_geometry.h"

#include <glib.h>

#include <cstdio>

namespace zorvek {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kDashboard = "dashboard";

void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// One array per failure, in the form [name, text, error].
Json failures_json(const std::vector<ShortcutFailure>& failures) {
  Json out = Json::array();
  for (const auto& f : failures) out.push_back(Json::array({f.name, f.text, f.error}));
  return out;
}

}  // namespace

// Until this runs, updating the shortcuts is refused. The handler runs for each press and release
// that the service reports.
void GlobalShortcuts::setup(std::unique_ptr<platform::HotkeyService> service) {
  service_ = std::move(service);
  service_->set_handler([this](const Hotkey& h, platform::HotkeyState s) { handle_shortcut_event(h, s); });
  line("Global shortcuts state initialized, waiting for frontend config");
}

void GlobalShortcuts::bind_commands(Dispatcher& d) {
  d.bind(kUpdateShortcuts, [this](const CommandArgs& a, const Caller&) {
    if (!service_) return Reply::failure("Global shortcuts are not available before start-up has finished");
    auto error = update_shortcuts(a.record<read_shortcuts_config>("config"), *service_, registry_, moves_,
                                  [this](const std::vector<ShortcutFailure>& failures) {
                                    // Registration failures reach the pages as an event only while
                                    // the main window exists; otherwise they are dropped.
                                    if (shell_.has_window(kMain))
                                      shell_.events().emit("shortcut-registration-error", failures_json(failures));
                                  });
    return error ? Reply::failure(*error) : Reply::success();
  });
  d.bind(kGetRegisteredShortcuts, [this](const CommandArgs&, const Caller&) {
    Json out = Json::object();
    for (const auto& [name, text] : registry_.copy()) out[name] = text;
    return Reply::success(std::move(out));
  });
  d.bind(kCheckShortcutsRegistered,
         [this](const CommandArgs&, const Caller&) { return Reply::success(!registry_.empty()); });
  d.bind(kValidateShortcutKey,
         [](const CommandArgs& a, const Caller&) { return Reply::success(validate_shortcut_key(a.text("key"))); });
}

void GlobalShortcuts::handle_shortcut_event(const Hotkey& hotkey, platform::HotkeyState state) {
  const auto name = registry_.name_of(hotkey);
  if (!name) return;
  const std::string prefix = kMovePrefix;
  // A name made of the move prefix and a direction is a move; what follows the prefix is the
  // direction handed to moves_ and start_move.
  const bool is_move = name->compare(0, prefix.size(), prefix) == 0;
  // A release matters only to a move, which it stops; every other shortcut acts on its press.
  if (state == platform::HotkeyState::Released) {
    if (is_move) moves_.stop(name->substr(prefix.size()));
    return;
  }
  if (is_move) return start_move(name->substr(prefix.size()), hotkey);
  line("Shortcut triggered: " + *name);
  // It acts on what was typed before it (a prompt stored as its keys reach the page), so it waits
  // for any keys still queued for a page.
  shell_.after_keys_taken([this, action = *name] { run_action(action); });
}

void GlobalShortcuts::run_action(const std::string& name) {
  auto emit = [this](const char* event, Json payload = Json::object()) { shell_.events().emit(event, payload); };

  // The dashboard is created on first use. After that, each press hides it when it is shown, and
  // shows and focuses it when it is hidden.
  if (name == "toggle_dashboard") {
    if (!shell_.has_window(kDashboard)) {
      if (auto e = show_dashboard_window(shell_))
        line("Failed to create/show dashboard window: " + *e);
      else
        line("Dashboard window created and shown successfully");
      return;
    }
    const auto visible = shell_.is_visible(kDashboard);
    if (!visible) return line("Failed to check dashboard visibility: window not found: dashboard");
    if (*visible) {
      if (auto e = shell_.hide(kDashboard)) line("Failed to hide dashboard window: " + *e);
      return;
    }
    if (auto e = shell_.show(kDashboard)) return line("Failed to show dashboard window: " + *e);
    if (auto e = shell_.focus(kDashboard)) line("Failed to focus dashboard window: " + *e);
    return;
  }

  // Every other action needs the bar.
  if (!shell_.has_window(kMain)) return;
  // is_visible returns nothing only for a missing window, which has_window has just ruled out.
  const bool visible = shell_.is_visible(kMain).value_or(true);

  if (name == "screenshot") return emit("trigger-screenshot");
  if (name == "focus_input") {
    if (!visible) shell_.show(kMain);
    shell_.focus(kMain);
    return emit("focus-text-input");
  }
  if (name == "system_audio" || name == "audio_recording") {
    const bool audio = name == "system_audio";
    // The window is shown and focused only when hidden. A failed show ends the action before the
    // event, and only the system audio case logs that failure.
    if (!visible) {
      if (auto e = shell_.show(kMain)) {
        if (audio) line("Failed to show window: " + *e);
        return;
      }
      if (auto e = shell_.focus(kMain)) line("Failed to focus window: " + *e);
    }
    return emit(audio ? "toggle-system-audio" : "start-audio-recording");
  }
  if (name == "toggle_window") {
    const auto shown = shell_.is_visible(kMain);
    if (!shown) return line("Failed to check window visibility: window not found: main");
    if (*shown) {
      if (auto e = shell_.hide(kMain)) line("Failed to hide window: " + *e);
      return;
    }
    if (auto e = shell_.show(kMain)) line("Failed to show window: " + *e);
    if (auto e = shell_.focus(kMain)) line("Failed to focus window: " + *e);
    // Named, so that the bar focuses its question field without reopening a panel the user closed.
    return emit("focus-text-input", Json{{"action", name}});
  }
  // Any other registered name reaches the pages as a custom shortcut that carries its name.
  emit("custom-shortcut-triggered", Json{{"action", name}});
}

// A held move steps at once (a short tap moves the bar once), then every period while the
// combination is held (held_move_step).
void GlobalShortcuts::start_move(const std::string& direction, const Hotkey& hotkey) {
  auto flag = moves_.start(direction);
  if (!flag) return;  // already running: a key repeat
  move_once(direction);
  // The timer owns its Tick: GLib deletes it through the destroy function once the callback
  // returns G_SOURCE_REMOVE.
  struct Tick {
    GlobalShortcuts* self;
    std::string direction;
    Hotkey hotkey;
    MoveWindowState::Flag flag;
  };
  // High priority, so the steps are not held back behind default-priority work on the main loop.
  g_timeout_add_full(
      G_PRIORITY_HIGH, kMovePeriodMs,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Tick*>(data);
        const bool more = held_move_step(t->self->moves_, t->direction, t->flag, *t->self->service_, t->hotkey,
                                         [t] { t->self->move_once(t->direction); });
        return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new Tick{this, direction, hotkey, std::move(flag)}, [](gpointer data) { delete static_cast<Tick*>(data); });
}

// The position read is the one last asked for, not the last one the window system confirmed, so
// two directions held together each add their steps.
void GlobalShortcuts::move_once(const std::string& direction) {
  if (!shell_.has_window(kMain)) return line("Main window not found");
  const auto pos = shell_.outer_position(kMain);
  if (!pos) return line("Failed to get window position: window not found: main");
  // moved gives nothing for a direction it does not know, and that case is only logged.
  const auto next = moved(*pos, direction, kMoveStep);
  if (!next) return line("Invalid direction: " + direction);
  if (auto e = shell_.set_position(kMain, *next)) line("Failed to set window position: " + *e);
}

}  // namespace zorvek
