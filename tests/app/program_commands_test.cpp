// The whole program's commands as the pages meet them: every name, whether it answers at once or
// from a task, and each argument with its kind. The list is the contract with the pages; a
// command added, dropped, renamed or changed in mode or arguments shows up here.
#include "app/program_commands.h"

#include "capture/selection_coords.h"
#include "shortcuts/shortcuts_config.h"
#include "speaker/commands/vad_config.h"
#include "storage/storage_items.h"
#include "window/overlay_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zorvek {
namespace {

// Built-in types map straight to their names. Custom parameters all share one type, so they are
// told apart by the address of their check function.
std::string kind_of(const Param& p) {
  switch (p.type) {
    case ParamType::Text: return "Text";
    case ParamType::Bool: return "Bool";
    case ParamType::I32: return "I32";
    case ParamType::U32: return "U32";
    case ParamType::F64: return "F64";
    case ParamType::TextList: return "TextList";
    case ParamType::AnyJson: return "AnyJson";
    case ParamType::Custom: break;
  }
  // The keys are function addresses, so each check_by_reading instantiation is a key of its own.
  const std::map<ArgCheck, std::string> custom = {
      {&check_overlay_layout, "OverlayLayout"},
      {&check_by_reading<read_vad_config>, "VadConfig"},
      {&check_by_reading<read_shortcuts_config>, "ShortcutsConfig"},
      {&check_by_reading<read_selection_coords>, "SelectionCoords"},
      {&check_by_reading<read_storage_items>, "StorageItems"},
  };
  auto it = custom.find(p.check);
  // A check missing from this map gives a name no expected signature holds, so the comparison
  // fails rather than the test crashing.
  return it == custom.end() ? "an unknown check" : it->second;
}

// "async vadConfig?:VadConfig deviceId?:Text": the mode, then each key ("?" when optional).
std::string signature(const CommandDecl& decl) {
  // Any mode other than Sync is written as "async".
  std::string out = decl.mode == Mode::Sync ? "sync" : "async";
  // For example, move_window's two required parameters give "sync direction:Text step:I32".
  for (const Param& p : decl.params) out += " " + std::string(p.key) + (p.optional ? "?" : "") + ":" + kind_of(p);
  return out;
}

TEST(ProgramCommands, BindsEachOfTheProgramsCommandsAsThePagesKnowThem) {
  // A default shell and an empty state are enough, since only the dispatcher's table is read.
  Shell shell(ShellOptions{});
  AppState state;
  bind_program_commands(shell, state);

  std::map<std::string, std::string> bound;
  // Each name the dispatcher lists is looked up again, so find is expected to succeed for every
  // one of them.
  for (std::string_view name : shell.dispatcher().names())
    bound[std::string(name)] = signature(*shell.dispatcher().find(name));

  const std::map<std::string, std::string> expected = {
      {"get_app_version", "sync"},
      {"exit_app", "sync"},
      {"move_window", "sync direction:Text step:I32"},
      {"drag_overlay", "sync grabX:F64 grabY:F64"},
      {"resize_overlay", "sync layout:OverlayLayout"},
      {"open_dashboard", "sync"},
      {"toggle_dashboard", "sync"},
      {"update_shortcuts", "sync config:ShortcutsConfig"},
      {"set_always_on_top", "sync enabled:Bool"},
      {"set_app_icon_visibility", "sync visible:Bool"},
      {"validate_shortcut_key", "sync key:Text"},
      {"get_registered_shortcuts", "sync"},
      {"check_shortcuts_registered", "sync"},
      {"close_overlay_window", "sync"},
      {"get_input_devices", "sync"},
      {"get_output_devices", "sync"},
      {"get_audio_sample_rate", "sync"},
      {"check_system_audio_access", "sync"},
      {"get_capture_status", "async"},
      {"update_vad_config", "async config:VadConfig"},
      {"get_vad_config", "async"},
      {"request_system_audio_access", "async"},
      {"check_sound_server", "async"},
      {"manual_stop_continuous", "async"},
      {"stop_system_audio_capture", "async"},
      {"start_system_audio_capture", "async vadConfig?:VadConfig deviceId?:Text"},
      {"get_activity", "async"},
      {"create_system_prompt", "async userPrompt:Text"},
      {"fetch_prompts", "async"},
      {"fetch_models", "async"},
      {"chat_stream_response",
       "async userMessage:Text systemPrompt?:Text imageBase64?:AnyJson history?:Text streamId?:Text"},
      {"transcribe_audio", "async audioBase64:Text"},
      {"secure_storage_remove", "async keys:TextList"},
      {"secure_storage_get", "async"},
      {"secure_storage_save", "async items:StorageItems"},
      {"capture_selected_area", "async coords:SelectionCoords monitorIndex:U32"},
      {"start_screen_capture", "async"},
      {"capture_to_base64", "async"},
  };
  // A std::map built from a list keeps only the first of any duplicated key, so this count catches
  // a name written twice in the literal.
  EXPECT_EQ(expected.size(), 38u);
  // Comparing whole maps reports missing commands, extra commands and changed signatures in one
  // failure.
  EXPECT_EQ(bound, expected);
}

}  // namespace
}  // namespace zorvek
