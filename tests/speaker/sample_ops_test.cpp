/*
 * Checks samples_to_wav_b64, apply_noise_gate and normalize_audio_level against exact results: the
 * WAV as a whole base64 string or as decoded bytes after the 44-byte header, the gain stages by
 * numeric tolerance.
 */
#include "speaker/commands/sample_ops.h"

#include "lib/base64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvek::speaker {
namespace {

TEST(Wav, PacksSixteenBitMonoPcmWithTheRiffHeader) {
  const std::vector<float> samples = {0.0f, 1.0f, -1.0f, 0.5f};
  auto wav = samples_to_wav_b64(16000, samples);
  ASSERT_TRUE(wav.ok()) << wav.error();
  EXPECT_EQ(wav.value(), "UklGRiwAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQgAAAAAAP9/AYD/Pw==");
}

TEST(Wav, ClampsOutOfRangeSamplesAndWritesNanAsSilence) {
  const std::vector<float> samples = {2.5f, -7.0f, std::nanf("")};
  auto wav = samples_to_wav_b64(8000, samples);
  ASSERT_TRUE(wav.ok());
  auto bytes = base64::decode(wav.value()).value();
  // A 44-byte header plus 2 bytes for each of the 3 samples.
  ASSERT_EQ(bytes.size(), 44u + 6u);
  // Rebuilds each little-endian 16-bit sample from its two data bytes.
  auto at = [&](std::size_t i) { return static_cast<std::int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8)); };
  EXPECT_EQ(at(0), 32767);
  // -7 clamps to -32767, not -32768, so both signs share one scale.
  EXPECT_EQ(at(1), -32767);
  EXPECT_EQ(at(2), 0);
}

TEST(Wav, AcceptsOnlyRatesFrom8000To96000AndSomeSamples) {
  const std::vector<float> one = {0.1f};
  struct Case {
    std::uint32_t rate;
    bool ok;
  };
  for (auto c : {Case{7999, false}, Case{8000, true}, Case{96000, true}, Case{96001, false}, Case{0, false}}) {
    auto wav = samples_to_wav_b64(c.rate, one);
    EXPECT_EQ(wav.ok(), c.ok) << c.rate;
    if (!c.ok) {
      EXPECT_EQ(wav.error(), "Invalid sample rate: " + std::to_string(c.rate) + ". Expected 8000-96000 Hz");
    }
  }
  // An empty buffer is refused even at a valid rate.
  auto empty = samples_to_wav_b64(16000, {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "Empty audio buffer");
}

TEST(NoiseGate, LeavesLoudSamplesAndPushesQuietOnesDownKeepingTheSign) {
  // A sample exactly at the threshold (0.003) stays unchanged, zero stays zero, and the threshold
  // divided by 8 is halved to the threshold divided by 16.
  std::vector<float> s = {0.003f, 0.5f, -0.003f, 0.000375f, -0.000375f, 0.0f};
  apply_noise_gate(s, 0.003f);
  EXPECT_FLOAT_EQ(s[0], 0.003f);
  EXPECT_FLOAT_EQ(s[1], 0.5f);
  EXPECT_FLOAT_EQ(s[2], -0.003f);
  EXPECT_NEAR(s[3], 0.0001875f, 1e-9);  // g/8 becomes g/16
  EXPECT_NEAR(s[4], -0.0001875f, 1e-9);
  EXPECT_EQ(s[5], 0.0f);
  // Continuous at the threshold: just below it barely moves.
  std::vector<float> edge = {0.0029999f};
  apply_noise_gate(edge, 0.003f);
  EXPECT_NEAR(edge[0], 0.0029999f, 1e-7);
}

TEST(NoiseGate, DoesNothingWithoutAPositiveThreshold) {
  for (float g : {0.0f, -1.0f}) {
    std::vector<float> s = {0.0001f, -0.00002f};
    apply_noise_gate(s, g);
    EXPECT_EQ(s, (std::vector<float>{0.0001f, -0.00002f}));
  }
}

TEST(Normalize, ScalesToTheTargetWithTheGainCappedAndSilenceUntouched) {
  struct Case {
    float in, out;
  };
  // The gain is target / rms: 0.05 needs 2 and reaches 0.1; 0.005 would need 20 but reaches only
  // 0.05, a cap of 10; 0.0005 is left as it is, treated as silence.
  for (auto c : {Case{0.05f, 0.1f}, Case{0.005f, 0.05f}, Case{0.0005f, 0.0005f}, Case{-0.05f, -0.1f}}) {
    std::vector<float> n(1000, c.in);
    normalize_audio_level(n, 0.1f);
    for (float y : n) ASSERT_NEAR(y, c.out, 1e-6) << c.in;
  }
}

TEST(Normalize, FoldsPeaksAboveFullScaleWhileTheRestScalesLinearly) {
  // rms ≈ 0.0317 → gain ≈ 3.16: the 0.9 peak would reach 2.84.
  std::vector<float> s(1000, 0.01f);
  s[500] = 0.9f;
  auto n = s;
  normalize_audio_level(n, 0.1f);
  double sum = 0;
  for (float x : s) sum += double(x) * x;
  const float gain = 0.1f / float(std::sqrt(sum / s.size()));
  EXPECT_NEAR(n[0], 0.01f * gain, 1e-6);
  EXPECT_LT(n[500], 1.0f);
  // The peak follows 1 - exp(-x * gain), which stays below 1 however large the gain.
  EXPECT_NEAR(n[500], 1.0f - std::exp(-0.9f * gain), 1e-5);
}

TEST(Normalize, KeepsPrecisionOverLongQuietTakes) {
  // 20 minutes at 16 kHz: a float running sum of the squares stops growing long before the end
  // (each 0.0025 is below half its precision there) and the level comes out far too low.
  std::vector<float> n(16000u * 1200u, 0.05f);
  // 19,200,000 samples; the last one must still reach the target 0.1.
  normalize_audio_level(n, 0.1f);
  EXPECT_NEAR(n.back(), 0.1f, 1e-5);
}

}  // namespace
}  // namespace zorvek::speaker
