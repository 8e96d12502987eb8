#include "speaker/commands/sample_ops.h"

#include "lib/base64.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

namespace zorvek::speaker {

std::string invalid_rate_text(std::uint64_t rate) {
  return "Invalid sample rate: " + std::to_string(rate) + ". Expected 8000-96000 Hz";
}

namespace {

// Cube root of t in [0, 1): an exponent-thirding first guess (within ~5 %) and two Halley steps
// reach float precision. The library's cbrt costs ~25 ns a sample, which on a quiet stream
// (every sample gated) was most of the segmenter's time.
inline float cube_root(float t) {
  const auto halley = [t](float y) {
    const float y3 = y * y * y;
    return y * (y3 + 2.0f * t) / (2.0f * y3 + t);
  };
  return halley(halley(std::bit_cast<float>(std::bit_cast<std::uint32_t>(t) / 3 + 709921077u)));
}

}  // namespace

void apply_noise_gate(std::span<float> samples, float threshold) {
  if (!(threshold > 0.0f)) return;
  const float inv = 1.0f / threshold;
  for (float& x : samples) {
    const float t = std::fabs(x) * inv;
    // The root is taken for every sample and then chosen, so the loop has no branch and
    // vectorises. Below 1e-30 the root's cubes would vanish and give 0/0; such samples (and
    // zero) stay what they are to within 1e-40.
    const float root = cube_root(std::clamp(t, 1e-30f, 1.0f));
    x *= t < 1.0f ? root : 1.0f;
  }
}

double sum_of_squares(std::span<const float> samples) {
  // Four running sums: one alone waits on each addition before the next.
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= samples.size(); i += 4)
    for (std::size_t k = 0; k < 4; ++k) s[k] += static_cast<double>(samples[i + k]) * samples[i + k];
  for (; i < samples.size(); ++i) s[0] += static_cast<double>(samples[i]) * samples[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

void normalize_audio_level(std::span<float> samples, float target) {
  if (samples.empty()) return;
  const double sum = sum_of_squares(samples);
  const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
  if (rms < 0.001f) return;
  const float gain = std::min(target / rms, 10.0f);
  for (float& y : samples) {
    y *= gain;
    const float a = std::fabs(y);
    if (a > 1.0f) y = std::copysign(1.0f - std::exp(-a), y);
  }
}

namespace {

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_tag(std::vector<std::uint8_t>& b, const char (&tag)[5]) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

json_read::Result<std::string> samples_to_wav_b64(std::uint32_t sample_rate, std::span<const float> samples) {
  if (sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate)
    return json_read::Result<std::string>::fail(invalid_rate_text(sample_rate));
  if (samples.empty()) return json_read::Result<std::string>::fail("Empty audio buffer");
  // 30 s at 96 kHz is 5.8 MB of data: far below the 4 GiB a RIFF length can hold, but a take of
  // an hour at 96 kHz is not, so refuse what the header cannot describe.
  const std::uint64_t data_bytes = 2ull * samples.size();
  if (data_bytes > 0xFFFFFFFFull - 36) return json_read::Result<std::string>::fail("Audio too long for a WAV file");

  std::vector<std::uint8_t> wav;
  wav.reserve(44 + data_bytes);
  put_tag(wav, "RIFF");
  put_u32(wav, static_cast<std::uint32_t>(36 + data_bytes));
  put_tag(wav, "WAVE");
  put_tag(wav, "fmt ");
  put_u32(wav, 16);
  put_u16(wav, 1);  // PCM
  put_u16(wav, 1);  // one channel
  put_u32(wav, sample_rate);
  put_u32(wav, sample_rate * 2);
  put_u16(wav, 2);
  put_u16(wav, 16);
  put_tag(wav, "data");
  put_u32(wav, static_cast<std::uint32_t>(data_bytes));
  wav.resize(44 + data_bytes);
  std::uint8_t* out = wav.data() + 44;
  for (float x : samples) {
    // NaN would be undefined to convert: it becomes silence (NaN fails x == x).
    const float c = x == x ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 32767.0f));
    *out++ = static_cast<std::uint8_t>(v);
    *out++ = static_cast<std::uint8_t>(v >> 8);
  }
  return base64::encode(wav);
}

}  // namespace zorvek::speaker
