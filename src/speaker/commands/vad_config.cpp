#include "speaker/commands/vad_config.h"

namespace zorvek {

using json_read::Json;

json_read::Result<VadConfig> read_vad_config(const Json& v) {
  static constexpr std::array<const char*, 9> kFields = {"enabled",
                                                         "hop_size",
                                                         "sensitivity_rms",
                                                         "peak_threshold",
                                                         "silence_chunks",
                                                         "min_speech_chunks",
                                                         "pre_speech_chunks",
                                                         "noise_gate_threshold",
                                                         "max_recording_duration_secs"};
  using json_read::take;
  return json_read::record<VadConfig>(v, "struct VadConfig", kFields, [](VadConfig& c, std::size_t i, const Json& f) {
    switch (i) {
      case 0: return take(json_read::boolean(f), c.enabled);
      case 1: return take(json_read::usize(f), c.hop_size);
      case 2: return take(json_read::f32(f), c.sensitivity_rms);
      case 3: return take(json_read::f32(f), c.peak_threshold);
      case 4: return take(json_read::usize(f), c.silence_chunks);
      case 5: return take(json_read::usize(f), c.min_speech_chunks);
      case 6: return take(json_read::usize(f), c.pre_speech_chunks);
      case 7: return take(json_read::f32(f), c.noise_gate_threshold);
      default: return take(json_read::u64(f), c.max_recording_duration_secs);
    }
  });
}

Json to_json(const VadConfig& c) {
  Json j = Json::object();
  j["enabled"] = c.enabled;
  j["hop_size"] = c.hop_size;
  j["sensitivity_rms"] = c.sensitivity_rms;
  j["peak_threshold"] = c.peak_threshold;
  j["silence_chunks"] = c.silence_chunks;
  j["min_speech_chunks"] = c.min_speech_chunks;
  j["pre_speech_chunks"] = c.pre_speech_chunks;
  j["noise_gate_threshold"] = c.noise_gate_threshold;
  j["max_recording_duration_secs"] = c.max_recording_duration_secs;
  return j;
}

}  // namespace zorvek
