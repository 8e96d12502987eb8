// The system-audio commands end to end against a private PulseAudio server: device lists, speech
// played into the default output arriving as utterances, a manual take, device fallback, rate
// refusal, a vanished device, and no server at all.
#include "speaker/commands/audio_commands.h"

#include "audio_fakes.h"
#include "command_harness.h"
#include "pulse_server.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cmath>
#include <fstream>

namespace zorvek::speaker {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::PulseServer;
using testing::run;

// The server is declared first, so it is destroyed last, after the dispatcher and capture state;
// no opener is bound, so starts open real PulseAudio streams.
class AudioOnPulse : public ::testing::Test {
 protected:
  AudioOnPulse() : log(events) { bind_audio_commands(dispatcher, events, state); }
  void SetUp() override { ASSERT_TRUE(server.ready()) << "private PulseAudio did not start"; }
  // Stops any capture while the server is still running.
  void TearDown() override { state.stop_task(); }

  // The returned pointer points into `list` and stays valid only while that list exists.
  const Json* find_device(const Json& list, const std::string& id) {
    for (const auto& d : list)
      if (d["id"] == id) return &d;
    return nullptr;
  }

  PulseServer server;
  EventBus events;
  testing::EventLog log;
  AudioState state;
  testing::ThreadRunner runner;
  Dispatcher dispatcher{runner};
};

TEST_F(AudioOnPulse, ListsOutputsAndInputsWithTheirDefaults) {
  Reply outputs = call(dispatcher, "get_output_devices");
  ASSERT_TRUE(outputs.ok()) << outputs.error();
  const Json* out = find_device(outputs.value(), "test_out");
  ASSERT_NE(out, nullptr) << outputs.value().dump();
  // Compared as text, so key order and the default flag both count.
  EXPECT_EQ(out->dump(), R"({"id":"test_out","name":"Test_Output","is_default":true})");
  ASSERT_NE(find_device(outputs.value(), "other_out"), nullptr);
  EXPECT_EQ((*find_device(outputs.value(), "other_out"))["is_default"], false);

  Reply inputs = call(dispatcher, "get_input_devices");
  ASSERT_TRUE(inputs.ok()) << inputs.error();
  const Json* mic = find_device(inputs.value(), "test_mic");
  ASSERT_NE(mic, nullptr) << inputs.value().dump();
  EXPECT_EQ((*mic)["name"], "Test_Microphone");
  EXPECT_EQ((*mic)["is_default"], true);
  // Monitor sources record outputs, so none of them may appear among the inputs.
  for (const auto& d : inputs.value())
    EXPECT_EQ(d["id"].get<std::string>().find(".monitor"), std::string::npos) << "a monitor listed as input";

  EXPECT_EQ(call(dispatcher, "check_system_audio_access").value(), true);
  EXPECT_EQ(call(dispatcher, "check_sound_server").value(), true);
  EXPECT_EQ(call(dispatcher, "get_audio_sample_rate").value(), 48000);
  EXPECT_TRUE(call(dispatcher, "request_system_audio_access").ok());
}

// Reads a 16-bit mono WAV as espeak-ng writes it: rate and samples.
std::pair<std::uint32_t, std::vector<float>> read_wav(const std::string& path) {
  // Reads the rate at byte 24, where the fmt chunk puts it when it directly follows the 12-byte
  // RIFF header, as espeak-ng writes it; it then walks the 8-byte chunk headers to the first data
  // chunk.
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  std::uint32_t rate = 0;
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::vector<float> samples;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::string(bytes.data() + at, 4) == "data") {
      // Stops at the chunk's size or at the end of the file, whichever comes first, and scales
      // each 16-bit value into -1..1.
      for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + at + 8 + i, 2);
        samples.push_back(v / 32768.0f);
      }
      break;
    }
    at += 8 + size;
  }
  return {rate, samples};
}

// Samples at 48 kHz from the first to the last sample loud enough to mark a chunk as speech.
std::size_t speech_span_at_48k(const std::string& path) {
  auto [rate, s] = read_wav(path);
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i]) > 0.035f) {
      first = std::min(first, i);
      last = i;
    }
  // If no sample crosses the threshold, first stays above last and the span is 0; otherwise the
  // span is scaled to 48 kHz, so 22050 samples at 22050 Hz become 48000.
  return first > last ? 0 : static_cast<std::size_t>(double(last - first + 1) * 48000.0 / rate);
}

TEST_F(AudioOnPulse, TwoSpokenPhrasesArriveAsTwoUtterances) {
  const std::string a = server.dir() + "/a.wav", b = server.dir() + "/b.wav", gap = server.dir() + "/gap.wav",
                    both = server.dir() + "/both.wav";
  ASSERT_EQ(run("espeak-ng -w " + a + " 'The quick brown fox jumps over the lazy dog'").status, 0);
  ASSERT_EQ(run("espeak-ng -w " + b + " 'Hello there, how are you today'").status, 0);
  // Two seconds of silence in the format espeak-ng writes, so sox can join it with the phrases.
  ASSERT_EQ(run("sox -n -r 22050 -c 1 -b 16 " + gap + " trim 0 2").status, 0);
  // Silence first, so the pre-roll is full when the first phrase starts.
  ASSERT_EQ(run("sox " + gap + " " + a + " " + gap + " " + b + " " + gap + " " + both).status, 0);

  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"deviceId", nullptr}}).ok());
  // Plays only once the capture stream exists on the server, so the start of the audio is not
  // lost.
  ASSERT_TRUE(PulseServer::wait_until([] { return !PulseServer::recorded_sources().empty(); }));
  ASSERT_EQ(run("paplay " + both).status, 0);
  ASSERT_TRUE(log.wait_for("speech-detected", 2, 20s));

  std::vector<std::size_t> lengths;
  for (const auto& e : log.events())
    if (e.name == "speech-detected") {
      auto wav = base64::decode(e.payload.get<std::string>()).value();
      // Bytes 24 to 26 hold the little-endian rate; 48000 fits in three bytes.
      EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), 48000);
      lengths.push_back((wav.size() - 44) / 2);
    }
  ASSERT_EQ(lengths.size(), 2u);
  // Each utterance: 12 chunks of pre-roll, the chunks that hold the phrase, 150 ms of tail. The
  // chunks holding the phrase reach past it by less than one chunk at each end, depending on
  // where chunk borders fall (a few samples of resampling blur allowed below).
  const std::size_t hop = 1024, frame = 12 * hop + 7200;
  for (auto [length, path] : {std::pair{lengths[0], a}, std::pair{lengths[1], b}}) {
    const std::size_t span = speech_span_at_48k(path);
    SCOPED_TRACE(path + ": span " + std::to_string(span) + ", utterance " + std::to_string(length));
    EXPECT_GE(length + 64, frame + span);
    EXPECT_LE(length, frame + span + 2 * hop);
  }
}

TEST_F(AudioOnPulse, AManualTakeEndsWhenTheUserStopsIt) {
  VadConfig manual;
  manual.enabled = false;
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"vadConfig", to_json(manual)}}).ok());
  ASSERT_TRUE(log.wait_for("continuous-recording-start"));
  const std::string tone = server.dir() + "/tone.wav";
  // 1.5 s of a 440 Hz tone at half volume, longer than the one second checked below.
  ASSERT_EQ(run("sox -n -r 48000 -c 1 -b 16 " + tone + " synth 1.5 sine 440 vol 0.5").status, 0);
  ASSERT_EQ(run("paplay " + tone).status, 0);
  // Stops only after progress is reported, so the take already holds audio.
  ASSERT_TRUE(log.wait_for("recording-progress"));
  ASSERT_TRUE(call(dispatcher, "manual_stop_continuous").ok());
  ASSERT_TRUE(log.wait_for("continuous-recording-stopped"));
  const auto events = log.events();
  ASSERT_GE(events.size(), 2u);
  ASSERT_EQ(events[events.size() - 2].name, "speech-detected");
  // At least one second; live timing can add more than that.
  EXPECT_GE(testing::wav_samples(events[events.size() - 2].payload), 48000u);
  ASSERT_TRUE(testing::eventually([&] { return !call(dispatcher, "get_capture_status").value().get<bool>(); }));
  // The stop closes the recording stream on the server, and not only the capture slot.
  EXPECT_TRUE(PulseServer::wait_until([] { return PulseServer::recorded_sources().empty(); }));
}

TEST_F(AudioOnPulse, RecordsTheChosenOutputOrFallsBackToTheDefault) {
  struct Case {
    Json device;
    std::string recorded;
  };
  // An unknown name, an input, "default" and null all fall back to the default output's monitor.
  const Case cases[] = {
      {"other_out", "other_out.monitor"}, {"no_such_device", "test_out.monitor"},
      {"test_mic", "test_out.monitor"},  // an input is no output to record
      {"default", "test_out.monitor"},    {nullptr, "test_out.monitor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device.dump());
    ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"deviceId", c.device}}).ok());
    // Checked right after the answer, so start answers only once the stream is recording.
    EXPECT_EQ(PulseServer::recorded_sources(), std::vector<std::string>{c.recorded});
    ASSERT_TRUE(call(dispatcher, "stop_system_audio_capture").ok());
    EXPECT_TRUE(PulseServer::recorded_sources().empty());
  }
}

TEST_F(AudioOnPulse, RefusesAnOutputFasterThan96kHz) {
  ASSERT_EQ(run("pactl load-module module-null-sink sink_name=fast_out rate=192000").status, 0);
  Reply r = call(dispatcher, "start_system_audio_capture", {{"deviceId", "fast_out"}});
  EXPECT_EQ(r.error(), "Invalid sample rate: 192000. Expected 8000-96000 Hz");
  EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  EXPECT_TRUE(PulseServer::recorded_sources().empty()) << "the refused capture is still recording";
}

TEST_F(AudioOnPulse, AVanishedOutputEndsTheCaptureAndTellsThePages) {
  // load-module prints the module number, which the unload below needs.
  const std::string module = run("pactl load-module module-null-sink sink_name=gone_out rate=48000").text;
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"deviceId", "gone_out"}}).ok());
  ASSERT_EQ(PulseServer::recorded_sources(), std::vector<std::string>{"gone_out.monitor"});
  // Removes the sink while it is being recorded.
  ASSERT_EQ(run("pactl unload-module " + module).status, 0);
  ASSERT_TRUE(log.wait_for("capture-stopped"));
  EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  EXPECT_FALSE(state.has_task());
}

// Without a server every answer comes back, as false or an error, never as a hang.
class AudioWithoutServer : public ::testing::Test {
 protected:
  AudioWithoutServer() { bind_audio_commands(dispatcher, events, state); }
  void SetUp() override {
    char tmpl[] = "/tmp/zorvek-nopulse-XXXXXX";
    dir = mkdtemp(tmpl);
    // Kept so that TearDown can restore the variable the tests overwrite.
    const char* old = getenv("PULSE_SERVER");
    saved = old ? std::optional<std::string>(old) : std::nullopt;
  }
  void TearDown() override {
    if (listener >= 0) close(listener);
    if (saved)
      setenv("PULSE_SERVER", saved->c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
    std::filesystem::remove_all(dir);
  }
  // A socket that accepts connections and never says a word: a hung server.
  void serve_silence() {
    const std::string path = dir + "/silent";
    // The socket listens but never accepts, so connections wait in the backlog and nothing ever
    // replies.
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most size − 1 bytes are copied, so the zero-filled address keeps its terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
  }

  std::string dir;
  std::optional<std::string> saved;
  int listener = -1;
  EventBus events;
  AudioState state;
  testing::ThreadRunner runner;
  Dispatcher dispatcher{runner};
};

TEST_F(AudioWithoutServer, AnswersFalseOrAnErrorWhenNothingListens) {
  // Nothing is ever created at this path, so every connection attempt fails at once.
  setenv("PULSE_SERVER", ("unix:" + dir + "/nothing-here").c_str(), 1);
  EXPECT_EQ(call(dispatcher, "check_system_audio_access").value(), false);
  EXPECT_EQ(call(dispatcher, "check_sound_server").value(), false);
  // Each command puts its own prefix in front of the inner error text.
  EXPECT_EQ(call(dispatcher, "get_output_devices").error(),
            "Failed to get output devices: Listing audio devices failed (PulseAudio status 6)");
  EXPECT_EQ(call(dispatcher, "start_system_audio_capture").error(),
            "Failed to access system audio: Opening system audio failed (PulseAudio status 6)");
  EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  // With the server named explicitly the client library starts none, so the request says why.
  EXPECT_EQ(call(dispatcher, "request_system_audio_access").error(),
            "Starting the sound server failed (PulseAudio status 6)");
}

TEST_F(AudioWithoutServer, GivesUpOnAServerThatNeverAnswers) {
  serve_silence();
  // The call helper waits 20 s; the tap's own limit (3 s) must answer first.
  EXPECT_EQ(call(dispatcher, "check_system_audio_access").value(), false);
  EXPECT_EQ(call(dispatcher, "check_sound_server").value(), false);
  // A hung server ends in a different status from a missing one, but the error text keeps the same
  // form.
  EXPECT_EQ(call(dispatcher, "get_input_devices").error(),
            "Failed to get input devices: Listing audio devices failed (PulseAudio status 8)");
}

}  // namespace
}  // namespace zorvek::speaker
