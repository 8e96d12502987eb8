// The segmenter's speed as a multiple of real time at 48 kHz (counter "x_realtime"; the target
// is at least 2000), and the encode of a 30 s utterance to base64 WAV. "Reference_CopyAudio"
// moves the same audio through memory once, as a floor measured in the same run.
#include "lib/events.h"
#include "speaker/commands/sample_ops.h"
#include "speaker/commands/vad_segmenter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using zorvek::EventBus;
using zorvek::VadConfig;
using zorvek::speaker::VadSegmenter;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kSeconds = 10;

enum class Kind { Silence, Speech, Alternating };

// Low hiss for silence; a loud, modulated tone for speech; alternating is 1.5 s of speech then
// 1.5 s of silence, so utterances start, end, get trimmed and encoded.
std::vector<float> audio(Kind kind) {
  std::mt19937 rng(7);
  std::normal_distribution<float> hiss(0.0f, 0.001f);
  std::vector<float> s(kRate * kSeconds);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool speaking = kind == Kind::Speech || (kind == Kind::Alternating && (i / (kRate * 3 / 2)) % 2 == 0);
    const float t = float(i) / kRate;
    s[i] = hiss(rng) + (speaking ? 0.2f * std::sin(2 * 3.14159f * 220 * t) * (0.6f + 0.4f * std::sin(6.0f * t)) : 0.0f);
  }
  return s;
}

void report(benchmark::State& state, std::size_t samples) {
  state.counters["x_realtime"] = benchmark::Counter(double(samples) / kRate * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_Segmenter(benchmark::State& state, Kind kind) {
  const auto samples = audio(kind);
  EventBus events;  // no page sink: emits cost only the payload
  // One segmenter for the whole run, as for a capture: the iterations are one long stream.
  VadSegmenter seg(events, VadConfig{}, kRate);
  for (auto _ : state) {
    // Fed in 10 ms pieces, as the sound server delivers them.
    for (std::size_t i = 0; i < samples.size(); i += 480)
      seg.push(std::span<const float>(samples.data() + i, std::min<std::size_t>(480, samples.size() - i)));
  }
  report(state, samples.size());
}
BENCHMARK_CAPTURE(BM_Segmenter, Silence, Kind::Silence)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Segmenter, ContinuousSpeech, Kind::Speech)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Segmenter, AlternatingSpeech, Kind::Alternating)->Unit(benchmark::kMillisecond);

void BM_Reference_CopyAudio(benchmark::State& state) {
  const auto samples = audio(Kind::Silence);
  std::vector<float> out(samples.size());
  for (auto _ : state) {
    std::memcpy(out.data(), samples.data(), samples.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state, samples.size());
}
BENCHMARK(BM_Reference_CopyAudio)->Unit(benchmark::kMillisecond);

void BM_EncodeThirtySecondUtterance(benchmark::State& state) {
  auto samples = audio(Kind::Speech);
  samples.resize(kRate * 30, 0.1f);
  std::vector<float> utterance(samples.size());
  for (auto _ : state) {
    std::copy(samples.begin(), samples.end(), utterance.begin());  // normalising works in place
    zorvek::speaker::normalize_audio_level(utterance, 0.1f);
    auto wav = zorvek::speaker::samples_to_wav_b64(kRate, utterance);
    benchmark::DoNotOptimize(wav);
  }
  report(state, samples.size());
}
BENCHMARK(BM_EncodeThirtySecondUtterance)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
