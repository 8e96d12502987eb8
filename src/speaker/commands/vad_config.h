#pragma once
// The voice-activity settings the pages send and read back, with their JSON reader and writer.
// A reader's error is the text the dispatcher puts after "invalid args `key` for command `name`: ".
#include "lib/json_read.h"

#include <cstdint>

namespace zorvek {

// Field names are the JSON keys.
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

json_read::Result<VadConfig> read_vad_config(const json_read::Json& v);
json_read::Json to_json(const VadConfig& c);

}  // namespace zorvek
