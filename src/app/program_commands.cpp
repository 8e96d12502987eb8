/*
 * Binds every feature's commands to the shell's dispatcher and builds, inside AppState, the
 * objects their handlers keep using. Several handlers capture `shell` or `state` by reference, so
 * both must outlive any command. Area capture is built on the selection windows, so those are made
 * first; their cancel callback reads state.area_capture only when it runs.
 */
#include "app/program_commands.h"

#include "api/hosted_commands.h"
#include "capture/capture_commands.h"
#include "config/app_config.h"
#include "platform/x11/x11_screen.h"
#include "shortcuts/app_toggles.h"
#include "speaker/commands/audio_commands.h"
#include "window/dashboard_commands.h"
#include "window/overlay_commands.h"

#include <thread>

namespace zorvek {

AppState::AppState() : screen_capture(std::make_unique<platform::x11::X11Screen>()) {}

void bind_program_commands(Shell& shell, AppState& state) {
  Dispatcher& d = shell.dispatcher();
  d.bind(kGetAppVersion, [](const CommandArgs&, const Caller&) { return Reply::success(kAppVersion); });
  bind_app_toggles(d, shell, state.panels);
  bind_overlay_commands(d, shell);
  bind_dashboard_commands(d, shell);
  state.shortcuts = std::make_unique<GlobalShortcuts>(shell);
  state.shortcuts->bind_commands(d);
  speaker::bind_audio_commands(d, shell.events(), state.audio);
  api::HostedContext hosted{api::process_env, storage::SettingsFile(storage::default_data_directory())};
  hosted.app_version = kAppVersion;
  hosted.emit = [&shell](std::string_view event, const Json& payload, const Json& stream) {
    shell.events().emit(event, payload, stream);
  };
  // Each hosted background task runs on its own detached thread, which nothing joins.
  hosted.background = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
  api::bind_hosted_commands(d, std::move(hosted));
  capture::bind_capture_to_base64(d, state.screen_capture, [&shell](const Caller& c) {
    // The window queries run on the main thread. The capture area is the calling window's outer
    // rectangle, else the primary monitor's, else none.
    return Shell::call_on_main([&]() -> std::optional<capture::WindowRect> {
      auto pos = shell.outer_position(c.window_label);
      auto size = shell.outer_size(c.window_label);
      if (pos && size) return capture::window_rect(pos->x, pos->y, size->x, size->y);
      if (auto m = shell.primary_monitor()) return capture::window_rect(m->x, m->y, m->width, m->height);
      return std::nullopt;
    });
  });
  state.selection_windows = std::make_unique<capture::ShellSelectionWindows>(shell, [&state] {
    state.area_capture->cancel();
  });
  // Area capture gets its own X11Screen, separate from the one that screen_capture was built with
  // in AppState().
  state.area_capture = std::make_unique<capture::AreaCapture>(std::make_unique<platform::x11::X11Screen>(),
                                                              *state.selection_windows, shell.events());
  capture::bind_area_capture(d, *state.area_capture);
}

}  // namespace zorvek
