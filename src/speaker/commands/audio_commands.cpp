#include "speaker/commands/audio_commands.h"

#include "speaker/commands/manual_capture.h"
#include "speaker/commands/sample_ops.h"
#include "speaker/commands/vad_segmenter.h"
#include "speaker/native/audio_devices.h"
#include "speaker/native/speaker_stream.h"
#include "speaker/tap/audio_tap.h"

#include <chrono>
#include <thread>

namespace zorvek::speaker {

namespace {

constexpr std::uint64_t kMaxRecordingSecs = 3600;
// A chunk longer than ~10 s at the highest rate is no voice-activity chunk any more, and the
// pre-roll is held in memory for the whole capture: both are bounded so sizes cannot overflow.
constexpr std::uint64_t kMaxHopSize = 1u << 20;
constexpr std::uint64_t kMaxPreRollSamples = 1u << 24;

Json devices_json(const std::vector<AudioDevice>& devices) {
  Json list = Json::array();
  for (const auto& d : devices) list.push_back(to_json(d));
  return list;
}

// What the capture thread runs: one mode over the stream, then the slot is cleared, but only
// if it is still this task's (a stop followed by a quick start has put a newer capture there).
void run_capture_task(EventBus& events, AudioState& state, std::shared_ptr<SampleSource> stream, VadConfig settings,
                      std::uint32_t rate, std::uint64_t id, std::stop_token stop) {
  const CaptureEnd end = settings.enabled ? run_vad_capture(events, *stream, settings, rate, stop)
                                          : run_continuous_capture(events, *stream, settings, rate, stop);
  stream.reset();                          // closes the capture before the state says it is over
  if (end == CaptureEnd::Stopped) return;  // the stop command owns the state and the events
  if (!state.finish_task(id)) return;
  state.set_capturing(false);
  // The device went away or the reader fell behind: without this the pages would wait for
  // speech that never comes.
  if (end == CaptureEnd::Ended) events.emit("capture-stopped");
}

Reply start_capture(EventBus& events, AudioState& state, const StartCapture& start, const CommandArgs& args) {
  if (state.has_task()) return Reply::failure("Capture already running");
  if (auto given = args.optional_record<read_vad_config>("vadConfig")) {
    // Refused before it is stored, so a bad record never becomes the next capture's settings.
    if (auto why = check_vad_config(*given)) return Reply::failure(*why);
    state.set_vad_settings(*given);
  }
  auto opened = start(args.optional_text("deviceId"));
  if (!opened.ok()) return Reply::failure(opened.error());
  std::shared_ptr<SampleSource> stream = opened.value();
  const std::uint32_t rate = stream->sample_rate();
  if (rate < kMinSampleRate || rate > kMaxSampleRate) return Reply::failure(invalid_rate_text(rate));

  // Stored settings passed the same checks on their way in.
  const VadConfig settings = state.vad_settings();

  state.set_capturing(true);
  events.emit("capture-started", rate);
  const bool stored = state.start_task([&](std::uint64_t id) {
    return std::jthread([&events, &state, stream, settings, rate, id](std::stop_token stop) mutable {
      run_capture_task(events, state, std::move(stream), settings, rate, id, std::move(stop));
    });
  });
  // A start that overlapped this one stored its capture first; this one must not run unowned.
  if (!stored) return Reply::failure("Capture already running");
  return Reply::success();
}

Reply stop_capture(EventBus& events, AudioState& state) {
  state.stop_task();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state.set_capturing(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  events.emit("capture-stopped");
  return Reply::success();
}

}  // namespace

std::optional<std::string> check_vad_config(const VadConfig& s) {
  if (!(s.sensitivity_rms >= 0.0f && s.sensitivity_rms <= 1.0f)) return "Invalid sensitivity_rms: must be 0.0-1.0";
  if (s.max_recording_duration_secs > kMaxRecordingSecs)
    return "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)";
  if (s.hop_size == 0 || s.hop_size > kMaxHopSize) return "Invalid hop_size: must be 1-" + std::to_string(kMaxHopSize);
  if (s.pre_speech_chunks > kMaxPreRollSamples / s.hop_size)
    return "Invalid pre_speech_chunks: hop_size × pre_speech_chunks must be at most " +
           std::to_string(kMaxPreRollSamples) + " samples";
  // Silence after speech is kept in the utterance until the pause is long enough: bound it too.
  if (s.silence_chunks > kMaxPreRollSamples / s.hop_size)
    return "Invalid silence_chunks: hop_size × silence_chunks must be at most " + std::to_string(kMaxPreRollSamples) +
           " samples";
  return std::nullopt;
}

json_read::Result<std::shared_ptr<SampleSource>> start_speaker_capture(const std::optional<std::string>& device_id) {
  using R = json_read::Result<std::shared_ptr<SampleSource>>;
  auto input = SpeakerInput::open(device_id);
  if (!input.ok()) return R::fail("Failed to access system audio: " + input.error());
  auto stream = SpeakerInput::stream(std::move(input.value()));
  if (!stream.ok()) return R::fail(stream.error());
  return std::shared_ptr<SampleSource>(std::move(stream.value()));
}

void bind_audio_commands(Dispatcher& d, EventBus& events, AudioState& state, StartCapture start) {
  d.bind(kGetCaptureStatus,
         [&state](const CommandArgs&, const Caller&) { return Reply::success(state.is_capturing()); });
  d.bind(kUpdateVadConfig, [&state](const CommandArgs& args, const Caller&) {
    const VadConfig config = args.record<read_vad_config>("config");
    if (auto why = check_vad_config(config)) return Reply::failure(*why);
    state.set_vad_settings(config);
    return Reply::success();
  });
  d.bind(kGetVadConfig,
         [&state](const CommandArgs&, const Caller&) { return Reply::success(to_json(state.vad_settings())); });
  d.bind(kStartSystemAudioCapture, [&events, &state, start](const CommandArgs& args, const Caller&) {
    return start_capture(events, state, start, args);
  });
  d.bind(kStopSystemAudioCapture,
         [&events, &state](const CommandArgs&, const Caller&) { return stop_capture(events, state); });
  d.bind(kManualStopContinuous, [&events](const CommandArgs&, const Caller&) {
    events.emit("manual-stop-continuous");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Reply::success();
  });
  d.bind(kGetInputDevices, [](const CommandArgs&, const Caller&) {
    auto list = list_devices(true);
    return list.ok() ? Reply::success(devices_json(list.value()))
                     : Reply::failure("Failed to get input devices: " + list.error());
  });
  d.bind(kGetOutputDevices, [](const CommandArgs&, const Caller&) {
    auto list = list_devices(false);
    return list.ok() ? Reply::success(devices_json(list.value()))
                     : Reply::failure("Failed to get output devices: " + list.error());
  });
  d.bind(kGetAudioSampleRate, [](const CommandArgs&, const Caller&) {
    auto input = SpeakerInput::open(std::nullopt);
    if (!input.ok()) return Reply::failure("Failed to access system audio: " + input.error());
    auto stream = SpeakerInput::stream(std::move(input.value()));
    if (!stream.ok()) return Reply::failure(stream.error());
    return Reply::success(stream.value()->sample_rate());
  });
  // Linux has no capture permission: the capture works when the sound server and its default
  // output answer, and that is what the pages are told.
  d.bind(kCheckSystemAudioAccess,
         [](const CommandArgs&, const Caller&) { return Reply::success(SpeakerInput::open(std::nullopt).ok()); });
  // No privacy page to open: what can be done is to start the user's sound server when none runs.
  d.bind(kRequestSystemAudioAccess, [](const CommandArgs&, const Caller&) {
    const std::int32_t status = zorvek_audio_start_server();
    return status == 0 ? Reply::success() : Reply::failure(tap_error_text("Starting the sound server", status));
  });
  // Whether a sound server answers, without starting one: what tells the pages that audio fails
  // for want of a server rather than of a device or an access. A task, since a server that never
  // answers holds the check for the tap's time limit.
  d.bind(kCheckSoundServer,
         [](const CommandArgs&, const Caller&) { return Reply::success(zorvek_audio_reach_server() == 0); });
}

}  // namespace zorvek::speaker
