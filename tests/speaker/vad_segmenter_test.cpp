#include "speaker/commands/vad_segmenter.h"

#include "audio_fakes.h"

#include <gtest/gtest.h>

namespace zorvek::speaker {
namespace {

using testing::EventLog;
using testing::wav_samples;

constexpr std::uint32_t kRate = 8000;  // 150 ms of quiet tail = 1200 samples = 12 chunks

// Small chunks so utterances are a few hundred samples: hop 100, 20 quiet chunks end an
// utterance, 3 speech chunks are needed, 2 chunks of pre-roll.
VadConfig small_config() {
  VadConfig c;
  c.hop_size = 100;
  c.silence_chunks = 20;
  c.min_speech_chunks = 3;
  c.pre_speech_chunks = 2;
  return c;
}

// "Q" a silent chunk, "S" a loud one, "G" a chunk at 0.002 (below the gate); a number before a
// letter repeats it: "10Q5S".
std::vector<float> chunks(const std::string& script, std::size_t hop) {
  std::vector<float> out;
  std::size_t repeat = 0;
  for (char ch : script) {
    if (ch >= '0' && ch <= '9') {
      repeat = repeat * 10 + static_cast<std::size_t>(ch - '0');
      continue;
    }
    const float level = ch == 'S' ? 0.2f : ch == 'G' ? 0.002f : 0.0f;
    out.insert(out.end(), hop * (repeat == 0 ? 1 : repeat), level);
    repeat = 0;
  }
  return out;
}

// "start", "detected:<samples>", "discarded" in order.
std::vector<std::string> summary(const EventLog& log) {
  std::vector<std::string> out;
  for (const auto& e : log.events()) {
    if (e.name == "speech-start")
      out.push_back("start");
    else if (e.name == "speech-detected")
      out.push_back("detected:" + std::to_string(wav_samples(e.payload)));
    else if (e.name == "speech-discarded") {
      EXPECT_EQ(e.payload, "Audio too short (likely background noise)");
      out.push_back("discarded");
    } else
      out.push_back(e.name);
  }
  return out;
}

struct Case {
  const char* name;
  std::string script;
  std::function<void(VadConfig&)> tweak;
  std::vector<std::string> expected;
};

TEST(VadSegmenter, CutsChunkAlignedBurstsIntoUtterances) {
  const std::vector<Case> cases = {
      {"silence never starts an utterance", "300Q", nullptr, {}},
      // pre-roll 200 + speech 500 + tail 2000 trimmed to 1200
      {"pre-roll and trimmed tail", "10Q5S20Q", nullptr, {"start", "detected:1900"}},
      {"a short pre-roll moves whole", "1Q5S20Q", nullptr, {"start", "detected:1800"}},
      {"speech at the very start has no pre-roll", "5S20Q", nullptr, {"start", "detected:1700"}},
      {"too little speech is discarded", "10Q2S20Q", nullptr, {"start", "discarded"}},
      {"one quiet chunk short of the end sends nothing", "10Q5S19Q", nullptr, {"start"}},
      {"speech after a pause resets the quiet count", "10Q3S19Q1S20Q", nullptr, {"start", "detected:3700"}},
      {"a tail within 150 ms is kept whole",
       "10Q5S5Q",
       [](VadConfig& c) { c.silence_chunks = 5; },
       {"start", "detected:1200"}},
      {"silence_chunks 0 ends at the first quiet chunk",
       "2Q3S1Q",
       [](VadConfig& c) { c.silence_chunks = 0; },
       {"start", "detected:600"}},
      {"two utterances, the second with the pre-roll heard since",
       "3Q4S20Q1Q4S20Q",
       nullptr,
       {"start", "detected:1800", "start", "detected:1700"}},
      {"a gated hum is quiet", "10G", [](VadConfig& c) { c.sensitivity_rms = 0.0019f; }, {}},
      {"without the gate the same hum is speech",
       "10G",
       [](VadConfig& c) {
         c.sensitivity_rms = 0.0019f;
         c.noise_gate_threshold = 0.0f;
       },
       {"start"}},
      // 30 s at 8 kHz is 240000 samples: 200 of pre-roll + 2399 chunks pass it. The rest starts
      // anew with an empty pre-roll: 6 chunks + 1200 of tail.
      {"speech longer than 30 s is sent in pieces",
       "10Q2405S20Q",
       nullptr,
       {"start", "detected:240100", "start", "detected:1800"}},
      // The limit is looked at only after speech chunks: quiet chunks can carry it past.
      {"quiet chunks past 30 s do not cut", "5S2400Q", [](VadConfig& c) { c.silence_chunks = 3000; }, {"start"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{37}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", fed " + std::to_string(piece) + " at a time");
      VadConfig config = small_config();
      if (c.tweak) c.tweak(config);
      EventBus bus;
      EventLog log(bus);
      VadSegmenter seg(bus, config, kRate);
      const auto samples = chunks(c.script, config.hop_size);
      for (std::size_t i = 0; i < samples.size(); i += piece)
        seg.push(std::span<const float>(samples.data() + i, std::min(piece, samples.size() - i)));
      EXPECT_EQ(summary(log), c.expected);
    }
  }
}

TEST(VadSegmenter, SendsTheNormalisedUtteranceWithItsPreRollFirst) {
  // Quiet chunks of distinct tiny levels so the pre-roll's content and order show in the WAV.
  VadConfig config = small_config();
  config.noise_gate_threshold = 0.0f;
  config.silence_chunks = 1;
  EventBus bus;
  EventLog log(bus);
  VadSegmenter seg(bus, config, kRate);
  std::vector<float> s;
  for (float level : {0.001f, 0.002f, 0.003f}) s.insert(s.end(), 100, level);  // only the last two stay
  s.insert(s.end(), 300, 0.2f);
  s.insert(s.end(), 100, 0.0f);
  seg.push(s);
  auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  auto bytes = base64::decode(events[1].payload.get<std::string>()).value();
  ASSERT_EQ((bytes.size() - 44) / 2, 600u);
  auto sample = [&](std::size_t i) { return static_cast<std::int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8)); };
  // Normalised to rms 0.1: the speech (0.2) is scaled by the same gain as the pre-roll.
  const float first = sample(0), second = sample(100), speech = sample(200);
  EXPECT_NEAR(first / speech, 0.002f / 0.2f, 1e-3);
  EXPECT_NEAR(second / speech, 0.003f / 0.2f, 1e-3);
  EXPECT_EQ(sample(599), 0);
}

TEST(VadCapture, EndsWithTheStreamDroppingAnUtteranceInProgress) {
  EventBus bus;
  EventLog log(bus);
  testing::ScriptedSource source(kRate);
  source.add({chunks("5Q5S", 100), nullptr, {}});
  source.end_at_last = true;
  std::stop_source stop;
  EXPECT_EQ(run_vad_capture(bus, source, small_config(), kRate, stop.get_token()), CaptureEnd::Ended);
  EXPECT_EQ(log.names(), std::vector<std::string>{"speech-start"});
}

TEST(VadCapture, StopsWhenAskedEvenWithoutSamples) {
  EventBus bus;
  testing::ScriptedSource source(kRate);  // never any sample, never an end
  std::stop_source stop;
  source.add({{}, [&] { stop.request_stop(); }, {}});
  EXPECT_EQ(run_vad_capture(bus, source, small_config(), kRate, stop.get_token()), CaptureEnd::Stopped);
}

}  // namespace
}  // namespace zorvek::speaker
