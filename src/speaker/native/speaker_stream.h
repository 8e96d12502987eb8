#pragma once
// A capture of what an output device plays: `SpeakerInput` is opened (the device and its rate
// are known), `SpeakerStream` is recording into a ring that the capture worker reads.
#include "lib/json_read.h"
#include "speaker/native/capture_channel.h"
#include "speaker/native/sample_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorvek::speaker {

struct AudioTapHandle;

// "{what} failed (PulseAudio status {status})"
std::string tap_error_text(const std::string& what, std::int32_t status);

class SpeakerStream;

class SpeakerInput {
 public:
  // Absent, empty and "default" all mean the default output device; an unknown id falls back
  // to it too.
  static json_read::Result<std::shared_ptr<SpeakerInput>> open(const std::optional<std::string>& device_id);
  ~SpeakerInput();
  SpeakerInput(const SpeakerInput&) = delete;
  SpeakerInput& operator=(const SpeakerInput&) = delete;

  std::uint32_t sample_rate() const { return sample_rate_; }

  // Starts recording; the input is used up either way (a failed start closes the capture).
  static json_read::Result<std::shared_ptr<SpeakerStream>> stream(std::shared_ptr<SpeakerInput> input);

 private:
  SpeakerInput(AudioTapHandle* handle, std::uint32_t rate) : handle_(handle), sample_rate_(rate) {}
  AudioTapHandle* handle_;
  std::uint32_t sample_rate_;
  friend class SpeakerStream;
};

class SpeakerStream : public SampleSource {
 public:
  ~SpeakerStream() override;
  SpeakerStream(const SpeakerStream&) = delete;
  SpeakerStream& operator=(const SpeakerStream&) = delete;

  std::uint32_t sample_rate() const override { return sample_rate_; }
  ReadResult read(std::span<float> out, std::chrono::milliseconds timeout) override;

 private:
  SpeakerStream(AudioTapHandle* handle, std::unique_ptr<CaptureChannel> channel, std::uint32_t rate)
      : handle_(handle), channel_(std::move(channel)), sample_rate_(rate) {}
  // Closed before the channel goes away, so no callback can reach a freed ring.
  AudioTapHandle* handle_;
  std::unique_ptr<CaptureChannel> channel_;
  std::uint32_t sample_rate_;
  friend class SpeakerInput;
};

// The tap's rate as a whole number of Hz: truncated, NaN and negatives 0, saturated at 2³²−1.
std::uint32_t truncate_rate(double rate);

}  // namespace zorvek::speaker
