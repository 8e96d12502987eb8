/*
 * Holds the fixed list of commands and looks them up by name. The list is a function-local static
 * vector, built on the first call to either function and kept for the rest of the program, so the
 * span and the entry pointers handed out stay valid. Each entry gives a name, Sync or Async, and
 * its parameters in order. A parameter written with a third value of true may be missing or null.
 */
#include "lib/command_table.h"

#include <algorithm>

namespace zorvek {

namespace {

using enum Mode;
using enum ParamType;

// C++ builds a function-local static only once, even when the first calls come from several
// threads at once.
const std::vector<CommandEntry>& table() {
  static const std::vector<CommandEntry> t = {
      {"get_app_version", Sync, {}},
      {"exit_app", Sync, {}},
      {"move_window", Sync, {{"direction", Text}, {"step", I32}}},
      {"drag_overlay", Sync, {{"grabX", F64}, {"grabY", F64}}},
      {"resize_overlay", Sync, {{"layout", OverlayLayout}}},
      {"open_dashboard", Sync, {}},
      {"toggle_dashboard", Sync, {}},
      {"update_shortcuts", Sync, {{"config", ShortcutsConfig}}},
      {"set_always_on_top", Sync, {{"enabled", Bool}}},
      {"set_app_icon_visibility", Sync, {{"visible", Bool}}},
      {"validate_shortcut_key", Sync, {{"key", Text}}},
      {"get_registered_shortcuts", Sync, {}},
      {"check_shortcuts_registered", Sync, {}},
      {"close_overlay_window", Sync, {}},
      {"get_input_devices", Sync, {}},
      {"get_output_devices", Sync, {}},
      {"get_audio_sample_rate", Sync, {}},
      {"check_system_audio_access", Sync, {}},
      {"get_capture_status", Async, {}},
      {"update_vad_config", Async, {{"config", VadConfig}}},
      {"get_vad_config", Async, {}},
      {"request_system_audio_access", Async, {}},
      {"manual_stop_continuous", Async, {}},
      {"stop_system_audio_capture", Async, {}},
      {"start_system_audio_capture", Async, {{"vadConfig", VadConfig, true}, {"deviceId", Text, true}}},
      {"get_activity", Async, {}},
      {"create_system_prompt", Async, {{"userPrompt", Text}}},
      {"fetch_prompts", Async, {}},
      {"fetch_models", Async, {}},
      {"chat_stream_response",
       Async,
       {{"userMessage", Text},
        {"systemPrompt", Text, true},
        {"imageBase64", AnyJson, true},
        {"history", Text, true},
        {"streamId", Text, true}}},
      {"transcribe_audio", Async, {{"audioBase64", Text}}},
      {"secure_storage_remove", Async, {{"keys", TextList}}},
      {"secure_storage_get", Async, {}},
      {"secure_storage_save", Async, {{"items", StorageItems}}},
      {"capture_selected_area", Async, {{"coords", SelectionCoords}, {"monitorIndex", U32}}},
      {"start_screen_capture", Async, {}},
      {"capture_to_base64", Async, {}},
  };
  return t;
}

}  // namespace

// A view over the static vector; no entry is copied.
std::span<const CommandEntry> command_table() { return table(); }

// A linear search in table order that returns the first entry whose name matches exactly; an
// unknown name, or one that differs only in case, gives nullptr.
const CommandEntry* find_command(std::string_view name) {
  const auto& t = table();
  auto it = std::find_if(t.begin(), t.end(), [&](const CommandEntry& c) { return c.name == name; });
  return it == t.end() ? nullptr : &*it;
}

}  // namespace zorvek
