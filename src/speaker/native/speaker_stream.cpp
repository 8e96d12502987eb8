/*
 * Wraps the audio tap's C-style calls in two owning classes. `open` resolves the device and yields
 * a SpeakerInput that holds the handle and its rate. `stream` starts recording into a fresh
 * CaptureChannel and hands the handle to a SpeakerStream, whose `read` waits on that channel. One
 * object at a time closes a given handle, because `stream` nulls the input's pointer when it hands
 * it over.
 */
#include "speaker/native/speaker_stream.h"

#include "speaker/tap/audio_tap.h"

#include <cmath>

namespace zorvek::speaker {

std::string tap_error_text(const std::string& what, std::int32_t status) {
  return what + " failed (PulseAudio status " + std::to_string(status) + ")";
}

std::uint32_t truncate_rate(double rate) {
  if (std::isnan(rate) || rate <= 0.0) return 0;
  if (rate >= 4294967295.0) return 4294967295u;
  // Truncation is toward zero, so 44100.9 becomes 44100.
  return static_cast<std::uint32_t>(rate);
}

json_read::Result<std::shared_ptr<SpeakerInput>> SpeakerInput::open(const std::optional<std::string>& device_id) {
  using R = json_read::Result<std::shared_ptr<SpeakerInput>>;
  const char* id = nullptr;
  if (device_id && !device_id->empty() && *device_id != "default") {
    // A nul byte would cut the id short once it is passed as a C string, so "ab\0c" fails at
    // position 2.
    if (auto nul = device_id->find('\0'); nul != std::string::npos)
      return R::fail("nul byte found in provided data at position: " + std::to_string(nul));
    id = device_id->c_str();
  }
  AudioTapHandle* handle = nullptr;
  double rate = 0.0;
  if (std::int32_t status = zorvek_audio_open(id, &handle, &rate); status != 0)
    return R::fail(tap_error_text("Opening system audio", status));
  if (handle == nullptr) return R::fail("Missing audio capture");
  return std::shared_ptr<SpeakerInput>(new SpeakerInput(handle, truncate_rate(rate)));
}

SpeakerInput::~SpeakerInput() { zorvek_audio_close(handle_); }

json_read::Result<std::shared_ptr<SpeakerStream>> SpeakerInput::stream(std::shared_ptr<SpeakerInput> input) {
  using R = json_read::Result<std::shared_ptr<SpeakerStream>>;
  auto channel = std::make_unique<CaptureChannel>();
  // The channel pointer is the user data for both callbacks, which fill it from the sound server's
  // thread.
  const std::int32_t status = zorvek_audio_start(input->handle_, &receive_audio, &audio_ended, channel.get());
  if (status != 0) return R::fail(tap_error_text("Starting system audio", status));  // input closes
  // The stream takes the handle over; the input must not close it any more.
  AudioTapHandle* handle = std::exchange(input->handle_, nullptr);
  return std::shared_ptr<SpeakerStream>(new SpeakerStream(handle, std::move(channel), input->sample_rate_));
}

// The destructor body runs before the channel_ member is destroyed, which gives the
// close-then-free order.
SpeakerStream::~SpeakerStream() { zorvek_audio_close(handle_); }

ReadResult SpeakerStream::read(std::span<float> out, std::chrono::milliseconds timeout) {
  return channel_->read(out, timeout);
}

}  // namespace zorvek::speaker
