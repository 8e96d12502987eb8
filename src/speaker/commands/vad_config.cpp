#include "speaker/commands/vad_config.h"

#include <charconv>

namespace zorvek {

using json_read::Json;

namespace {

// The double nearest to the shortest decimal that reads back as `f`: 0.012f is written 0.012, as
// it was set. Widened as it is, it would be written with the float's binary error instead
// (0.012000000104308128).
double shortest_decimal(float f) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, f);
  double d = f;
  std::from_chars(text, written.ptr, d);
  // Of all floats only ±7.038531e-26 have a decimal whose nearest double lies nearer another float:
  // they are written exactly instead.
  return static_cast<float>(d) == f ? d : f;
}

}  // namespace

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
  j["sensitivity_rms"] = shortest_decimal(c.sensitivity_rms);
  j["peak_threshold"] = shortest_decimal(c.peak_threshold);
  j["silence_chunks"] = c.silence_chunks;
  j["min_speech_chunks"] = c.min_speech_chunks;
  j["pre_speech_chunks"] = c.pre_speech_chunks;
  j["noise_gate_threshold"] = shortest_decimal(c.noise_gate_threshold);
  j["max_recording_duration_secs"] = c.max_recording_duration_secs;
  return j;
}

}  // namespace zorvek
