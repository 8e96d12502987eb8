#pragma once
// Records that travel between the pages and the native side, with their JSON readers.
// A reader's error is the text the dispatcher puts after "invalid args `key` for command `name`: ".
#include "lib/json_read.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorvek {

using Json = nlohmann::ordered_json;  // keeps key order as written

// Voice-activity settings shared with the pages; field names are the JSON keys.
struct VadConfig {
  bool enabled = true;
  std::uint64_t hop_size = 1024;
  float sensitivity_rms = 0.012f;
  float peak_threshold = 0.035f;
  std::uint64_t silence_chunks = 45;
  std::uint64_t min_speech_chunks = 7;
  std::uint64_t pre_speech_chunks = 12;
  float noise_gate_threshold = 0.003f;
  std::uint64_t max_recording_duration_secs = 180;

  bool operator==(const VadConfig&) const = default;
};

// An area selected on one monitor, in physical pixels of that monitor's image.
struct SelectionCoords {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ShortcutBinding {
  std::string action;
  std::string key;
  bool enabled = false;
};

// Action id → binding; other keys of the page's record (customActions) are not read.
struct ShortcutsConfig {
  std::map<std::string, ShortcutBinding> bindings;
};

// One key and value of the settings file.
struct StorageItem {
  std::string key;
  std::string value;
};

json_read::Result<VadConfig> read_vad_config(const Json& v);
Json to_json(const VadConfig& c);
json_read::Result<SelectionCoords> read_selection_coords(const Json& v);
json_read::Result<ShortcutsConfig> read_shortcuts_config(const Json& v);
json_read::Result<std::vector<StorageItem>> read_storage_items(const Json& v);

}  // namespace zorvek
