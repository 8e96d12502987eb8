#pragma once
// Cuts a stream of samples into utterances by chunk energy and sends each as a base64 WAV in
// "speech-detected": a little audio from before the speech, a short quiet tail, too-short bursts
// discarded, and anything longer than 30 s sent in pieces.
#include "lib/events.h"
#include "speaker/commands/vad_config.h"
#include "speaker/native/sample_source.h"

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

namespace zorvek::speaker {

class VadSegmenter {
 public:
  // `settings.hop_size` must be at least 1 (the commands refuse 0).
  VadSegmenter(EventBus& events, const VadConfig& settings, std::uint32_t sample_rate);
  void push(std::span<const float> samples);

 private:
  void process_chunk();
  void keep_in_pre_roll(std::span<const float> chunk);
  void move_pre_roll_to_utterance();
  void finish_utterance();
  void reset_utterance();

  EventBus& events_;
  const VadConfig settings_;
  const std::uint32_t rate_;
  const std::uint64_t long_limit_;  // 30 s of samples

  std::vector<float> chunk_;  // the chunk being filled
  std::size_t filled_ = 0;
  std::vector<float> pre_roll_;  // circular, hop_size × pre_speech_chunks samples
  std::size_t pre_head_ = 0, pre_len_ = 0;
  std::vector<float> utterance_;
  bool in_speech_ = false;
  std::uint64_t speech_chunks_ = 0;
  std::uint64_t silence_chunks_ = 0;
};

// How a capture mode came to its end.
enum class CaptureEnd {
  Finished,  // the mode completed its work (a manual take was sent)
  Ended,     // the stream ended on its own: the device failed or the reader fell behind
  Stopped,   // the capture was stopped from outside; nothing more is sent
};

// The automatic mode: reads until the stream ends or a stop is requested.
CaptureEnd run_vad_capture(EventBus& events, SampleSource& stream, const VadConfig& settings, std::uint32_t sample_rate,
                           std::stop_token stop);

}  // namespace zorvek::speaker
