#pragma once
// The system-audio commands: start, stop and configure the capture, the device lists and the
// access check. The capture runs on a thread of its own, held in AudioState.
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/json_read.h"
#include "speaker/commands/audio_state.h"
#include "speaker/commands/vad_config.h"
#include "speaker/native/sample_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvek::speaker {

// Opens and starts a capture of an output device; on failure the text the start command answers.
using StartCapture =
    std::function<json_read::Result<std::shared_ptr<SampleSource>>(const std::optional<std::string>& device_id)>;

// The live capture of the sound server's output: "Failed to access system audio: {}" when it
// cannot be opened, the start error as it stands when it cannot be started.
json_read::Result<std::shared_ptr<SampleSource>> start_speaker_capture(const std::optional<std::string>& device_id);

// The checks the settings pass before they are stored or used; the refusal's text or nothing.
std::optional<std::string> check_vad_config(const VadConfig& settings);

inline const CommandDecl kGetCaptureStatus{"get_capture_status", Mode::Async, {}};
inline const CommandDecl kUpdateVadConfig{"update_vad_config", Mode::Async, {record_param<read_vad_config>("config")}};
inline const CommandDecl kGetVadConfig{"get_vad_config", Mode::Async, {}};
inline const CommandDecl kStartSystemAudioCapture{"start_system_audio_capture",
                                                  Mode::Async,
                                                  {record_param<read_vad_config>("vadConfig", true),
                                                   {"deviceId", ParamType::Text, true}}};
inline const CommandDecl kStopSystemAudioCapture{"stop_system_audio_capture", Mode::Async, {}};
inline const CommandDecl kManualStopContinuous{"manual_stop_continuous", Mode::Async, {}};
inline const CommandDecl kGetInputDevices{"get_input_devices", Mode::Sync, {}};
inline const CommandDecl kGetOutputDevices{"get_output_devices", Mode::Sync, {}};
inline const CommandDecl kGetAudioSampleRate{"get_audio_sample_rate", Mode::Sync, {}};
inline const CommandDecl kCheckSystemAudioAccess{"check_system_audio_access", Mode::Sync, {}};
inline const CommandDecl kRequestSystemAudioAccess{"request_system_audio_access", Mode::Async, {}};
inline const CommandDecl kCheckSoundServer{"check_sound_server", Mode::Async, {}};

// Binds get_capture_status, update_vad_config, get_vad_config, start_system_audio_capture,
// stop_system_audio_capture, manual_stop_continuous, get_input_devices, get_output_devices,
// get_audio_sample_rate, check_system_audio_access, request_system_audio_access and
// check_sound_server.
// `events` and `state` must outlive the dispatcher's last call, and `events` must outlive
// `state` (destroying the state stops a running capture, which may still send events).
void bind_audio_commands(Dispatcher& dispatcher, EventBus& events, AudioState& state,
                         StartCapture start = start_speaker_capture);

}  // namespace zorvek::speaker
