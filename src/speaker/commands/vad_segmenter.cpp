/*
 * Runs the automatic capture mode: run_vad_capture reads up to 4096 samples at a time and pushes
 * them into a VadSegmenter, which cuts them into hop_size chunks. Each full chunk is gated and
 * then counts as speech when its RMS or its peak passes the settings. Quiet chunks outside speech
 * go into a circular pre-roll, and the first speech chunk moves that pre-roll into the utterance.
 * A run of silence_chunks quiet chunks finishes the utterance, which goes out on the event bus as
 * a base64 WAV.
 */
#include "speaker/commands/vad_segmenter.h"

#include "speaker/commands/sample_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorvek::speaker {

namespace {

constexpr std::uint64_t kLongUtteranceSecs = 30;
constexpr std::chrono::milliseconds kReadWait{20};  // also how soon a stop is noticed

// Clamps the product to UINT64_MAX instead of wrapping, so a huge hop_size × silence_chunks still
// gives a cut larger than the utterance rather than a small wrapped one.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace

// chunk_ and pre_roll_ are sized once here; for example, hop 1024 and 12 pre-speech chunks give a
// 12288-sample pre-roll.
VadSegmenter::VadSegmenter(EventBus& events, const VadConfig& settings, std::uint32_t sample_rate)
    : events_(events),
      settings_(settings),
      rate_(sample_rate),
      long_limit_(static_cast<std::uint64_t>(sample_rate) * kLongUtteranceSecs),
      chunk_(settings.hop_size),
      pre_roll_(settings.hop_size * settings.pre_speech_chunks) {}

// Leftover samples stay in the partly filled chunk for the next push; for example, hop 1024 with
// 300 filled and 4096 incoming fills one chunk with 724, then three full chunks, leaving 300
// filled.
void VadSegmenter::push(std::span<const float> samples) {
  while (!samples.empty()) {
    const std::size_t n = std::min(samples.size(), chunk_.size() - filled_);
    std::memcpy(chunk_.data() + filled_, samples.data(), n * sizeof(float));
    filled_ += n;
    samples = samples.subspan(n);
    if (filled_ == chunk_.size()) {
      process_chunk();
      filled_ = 0;
    }
  }
}

void VadSegmenter::process_chunk() {
  // The gate changes chunk_ in place, so the stored audio is gated as well as measured.
  apply_noise_gate(chunk_, settings_.noise_gate_threshold);
  const double sum = sum_of_squares(chunk_);
  float peak = 0.0f;
  for (float x : chunk_) peak = std::max(peak, std::fabs(x));
  const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(chunk_.size())));
  const bool speech = rms > settings_.sensitivity_rms || peak > settings_.peak_threshold;

  if (speech) {
    if (!in_speech_) {
      in_speech_ = true;
      speech_chunks_ = 0;
      // The pre-roll goes in before this chunk, so the utterance opens with the audio just before
      // the speech.
      move_pre_roll_to_utterance();
      events_.emit("speech-start");
    }
    ++speech_chunks_;
    utterance_.insert(utterance_.end(), chunk_.begin(), chunk_.end());
    // silence_chunks_ counts only quiet chunks in a row; any speech chunk restarts it.
    silence_chunks_ = 0;
    if (utterance_.size() > long_limit_) {
      // Sent at once so a long monologue is answered in pieces; a failure here stays silent.
      normalize_audio_level(utterance_, kNormalizeTarget);
      auto wav = samples_to_wav_b64(rate_, utterance_);
      if (wav.ok()) events_.emit("speech-detected", wav.value());
      // silence_chunks_ is already 0 here, so this leaves the same state reset_utterance would.
      utterance_.clear();
      in_speech_ = false;
      speech_chunks_ = 0;
    }
  } else if (in_speech_) {
    // Quiet chunks inside speech are kept, so pauses stay in the utterance.
    ++silence_chunks_;
    utterance_.insert(utterance_.end(), chunk_.begin(), chunk_.end());
    if (silence_chunks_ >= settings_.silence_chunks) finish_utterance();
  } else {
    keep_in_pre_roll(chunk_);
  }
}

void VadSegmenter::finish_utterance() {
  // speech_chunks_ counts speech chunks only, not pre-roll or silence; with a minimum of 7, a
  // 5-chunk burst is discarded however long its tail.
  if (speech_chunks_ < settings_.min_speech_chunks || utterance_.empty()) {
    events_.emit("speech-discarded", "Audio too short (likely background noise)");
  } else {
    // Keep 150 ms of the quiet tail: enough to not clip the last word.
    const std::uint64_t tail = saturating_mul(settings_.hop_size, silence_chunks_);
    const std::uint64_t keep = static_cast<std::uint64_t>(rate_) * 15 / 100;
    // For example, hop 1024 and 45 silent chunks give a tail of 46080; at 48 kHz keep is 7200, so
    // 38880 samples are cut from the end.
    const std::uint64_t cut = tail > keep ? tail - keep : 0;
    // If the cut is not below the size, the utterance is sent whole rather than emptied.
    if (cut < utterance_.size()) utterance_.resize(utterance_.size() - cut);
    normalize_audio_level(utterance_, kNormalizeTarget);
    auto wav = samples_to_wav_b64(rate_, utterance_);
    if (wav.ok())
      events_.emit("speech-detected", wav.value());
    else
      events_.emit("audio-encoding-error", "Failed to encode speech");
  }
  reset_utterance();
}

void VadSegmenter::reset_utterance() {
  utterance_.clear();
  in_speech_ = false;
  silence_chunks_ = 0;
  speech_chunks_ = 0;
}

// Keeps only the newest cap samples; a full 12288-sample ring given 1024 more moves its head
// forward 1024.
void VadSegmenter::keep_in_pre_roll(std::span<const float> chunk) {
  const std::size_t cap = pre_roll_.size();
  if (cap == 0) return;
  if (chunk.size() > cap) chunk = chunk.last(cap);
  // Append at the end of the circle, then move the start past whatever was overwritten.
  std::size_t at = (pre_head_ + pre_len_) % cap;
  for (std::size_t done = 0; done < chunk.size();) {
    const std::size_t n = std::min(chunk.size() - done, cap - at);
    std::memcpy(pre_roll_.data() + at, chunk.data() + done, n * sizeof(float));
    done += n;
    at = (at + n) % cap;
  }
  const std::size_t total = pre_len_ + chunk.size();
  if (total > cap) {
    pre_head_ = (pre_head_ + (total - cap)) % cap;
    pre_len_ = cap;
  } else {
    pre_len_ = total;
  }
}

// Copies oldest first in at most two pieces: from pre_head_ to the storage end, then the wrapped
// part; cap 8, head 6, len 5 gives 6–7 then 0–2.
void VadSegmenter::move_pre_roll_to_utterance() {
  const std::size_t cap = pre_roll_.size();
  const std::size_t first = std::min(pre_len_, cap - pre_head_);
  utterance_.insert(utterance_.end(), pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_head_),
                    pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_head_ + first));
  utterance_.insert(utterance_.end(), pre_roll_.begin(),
                    pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_len_ - first));
  pre_head_ = 0;
  pre_len_ = 0;
}

CaptureEnd run_vad_capture(EventBus& events, SampleSource& stream, const VadConfig& settings, std::uint32_t sample_rate,
                           std::stop_token stop) {
  VadSegmenter segmenter(events, settings, sample_rate);
  std::vector<float> buffer(4096);
  // A read that times out gives a count of 0, and pushing an empty span does nothing, so the loop
  // only goes back to check the stop token.
  while (!stop.stop_requested()) {
    const ReadResult r = stream.read(buffer, kReadWait);
    if (r.ended) return CaptureEnd::Ended;  // an utterance in progress is dropped
    segmenter.push(std::span<const float>(buffer.data(), r.count));
  }
  return CaptureEnd::Stopped;
}

}  // namespace zorvek::speaker
