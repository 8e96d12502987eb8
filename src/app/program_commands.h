#pragma once
// The program's own commands, bound from every feature, and the state their handlers share with
// start-up for as long as the program runs.
#include "app/single_instance.h"
#include "capture/area_capture.h"
#include "capture/shell_selection_windows.h"
#include "capture/whole_monitor_capture.h"
#include "shell/panel.h"
#include "shell/shell.h"
#include "shortcuts/global_shortcuts.h"
#include "speaker/commands/audio_state.h"

#include <memory>

namespace zorvek {

// The managed state that lives as long as the program.
struct AppState {
  speaker::AudioState audio;
  PanelRegistry panels;
  capture::WholeMonitorCapture screen_capture;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  // Made with the shell, whose windows and events they use.
  std::unique_ptr<capture::ShellSelectionWindows> selection_windows;
  std::unique_ptr<capture::AreaCapture> area_capture;
  // The lock that makes this the user's one running copy.
  std::unique_ptr<instance::Primary> running_copy;

  AppState();
};

inline const CommandDecl kGetAppVersion{"get_app_version", Mode::Sync, {}};

// Binds every command to the shell's dispatcher; nothing is bound when it returns but the
// handlers' objects, made in `state`, which must outlive the shell.
void bind_program_commands(Shell& shell, AppState& state);

}  // namespace zorvek
