#pragma once
// The sample operations both capture modes apply before audio goes to the pages: the soft noise
// gate, level normalisation with a gentle limiter, and packing as a base64 16-bit mono WAV.
#include "lib/json_read.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvek::speaker {

inline constexpr std::uint32_t kMinSampleRate = 8000;
inline constexpr std::uint32_t kMaxSampleRate = 96000;
inline constexpr float kNormalizeTarget = 0.1f;

// "Invalid sample rate: {rate}. Expected 8000-96000 Hz"
std::string invalid_rate_text(std::uint64_t rate);

// Σx² in double precision (a float sum of millions of squares loses the small ones).
double sum_of_squares(std::span<const float> samples);

// Pushes samples quieter than `threshold` further down (x·(|x|/g)^⅓), keeping the sign and
// meeting the untouched samples without a jump at |x| = g. A threshold of 0 or below does nothing.
void apply_noise_gate(std::span<float> samples, float threshold);

// Brings the samples to an RMS of `target` (gain at most 10; near-silence is left alone) and
// folds anything that would pass full scale back below 1. In place: the callers send the
// utterance and drop it, and a copy of 30 s of audio cost more than the rest of the encode.
void normalize_audio_level(std::span<float> samples, float target);

// A 44-byte RIFF header and the samples as 16-bit PCM (clamped, ×32767, truncated), base64.
json_read::Result<std::string> samples_to_wav_b64(std::uint32_t sample_rate, std::span<const float> samples);

}  // namespace zorvek::speaker
