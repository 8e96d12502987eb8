#pragma once
// The manual mode: one take of the output device, from the start of the capture until the user
// asks for it ("manual-stop-continuous"), the take reaches its length limit, or the stream ends;
// then gated, normalised and sent as one WAV.
#include "lib/events.h"
#include "speaker/commands/vad_config.h"
#include "speaker/commands/vad_segmenter.h"
#include "speaker/native/sample_source.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace zorvek::speaker {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Returns Finished once the take was sent (or found empty), Ended when the stream ended (the
// take recorded so far is still sent), Stopped when stopped from outside (nothing is sent).
CaptureEnd run_continuous_capture(EventBus& events, SampleSource& stream, const VadConfig& settings,
                                  std::uint32_t sample_rate, std::stop_token stop,
                                  const SteadyNow& now = std::chrono::steady_clock::now);

}  // namespace zorvek::speaker
