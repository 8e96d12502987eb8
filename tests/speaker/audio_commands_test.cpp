// The capture commands over a fake stream: what they answer, what they store, and the rules of
// the capture slot.
#include "speaker/commands/audio_commands.h"

#include "audio_fakes.h"
#include "command_harness.h"
#include "speaker/native/capture_channel.h"

#include <gtest/gtest.h>

#include <latch>

namespace zorvek::speaker {
namespace {

using namespace std::chrono_literals;
using testing::call;
using testing::eventually;

// A stream fed by the test through a real capture channel, so reads wait like live ones.
class ChannelSource : public SampleSource {
 public:
  // The rate is fixed when the stream is made, and the fixture's opener reads its own `rate` at
  // each open, so a test sets `rate` before starting.
  explicit ChannelSource(std::uint32_t rate) : rate_(rate) {}
  std::uint32_t sample_rate() const override { return rate_; }
  // Blocks for up to `timeout` until the test feeds samples or fails the device, as a live stream
  // would.
  ReadResult read(std::span<float> out, std::chrono::milliseconds timeout) override {
    return channel.read(out, timeout);
  }
  // Public so that tests can feed it or fail it through `last`.
  CaptureChannel channel;

 private:
  std::uint32_t rate_;
};

class AudioCommands : public ::testing::Test {
 protected:
  AudioCommands() : log(events) {
    bind_audio_commands(dispatcher, events, state, [this](const std::optional<std::string>& device) {
      opened_devices.push_back(device.value_or("<none>"));
      auto source = std::make_shared<ChannelSource>(rate);
      last = source;
      return json_read::Result<std::shared_ptr<SampleSource>>(std::shared_ptr<SampleSource>(source));
    });
  }
  // Stops the capture thread before any member it uses is destroyed.
  ~AudioCommands() override { state.stop_task(); }

  // Default settings, optionally changed by `tweak`, in the JSON form the commands take.
  Json vad(std::function<void(VadConfig&)> tweak = nullptr) {
    VadConfig c;
    if (tweak) tweak(c);
    return to_json(c);
  }
  // Feeds the newest stream; lock() must succeed, so call this only while a capture holds the
  // stream.
  void feed(std::size_t n, float level = 0.05f) {
    std::vector<float> s(n, level);
    last.lock()->channel.receive(s.data(), s.size());
  }

  EventBus events;
  testing::EventLog log;
  // Declared before the runner so command threads are joined before the state goes away.
  AudioState state;
  testing::ThreadRunner runner;
  Dispatcher dispatcher{runner};
  std::uint32_t rate = 48000;
  std::vector<std::string> opened_devices;
  std::weak_ptr<ChannelSource> last;
};

TEST_F(AudioCommands, UpdateVadConfigChecksTheLimitsAndKeepsTheOldSettingsOnARefusal) {
  struct Case {
    std::function<void(VadConfig&)> tweak;
    std::string error;  // empty: accepted
  };
  const std::string rms = "Invalid sensitivity_rms: must be 0.0-1.0";
  const std::string secs = "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)";
  const std::string hop = "Invalid hop_size: must be 1-1048576";
  const std::string silence = "Invalid silence_chunks: hop_size × silence_chunks must be at most 16777216 samples";
  // The sample limit is 16777216; for example 1024 × 16384 equals it exactly and is accepted,
  // while 1024 × 16385 = 16778240 is one hop too many.
  const Case cases[] = {
      {[](VadConfig& c) { c.sensitivity_rms = 0.0f; }, ""},
      {[](VadConfig& c) { c.sensitivity_rms = 1.0f; }, ""},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3600; }, ""},
      {[](VadConfig& c) { c.sensitivity_rms = -0.1f; }, rms},
      {[](VadConfig& c) { c.sensitivity_rms = 1.01f; }, rms},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3601; }, secs},
      {[](VadConfig& c) { c.hop_size = 0; }, hop},
      {[](VadConfig& c) { c.hop_size = 1u << 21; }, hop},
      // hop × chunks would wrap around 2⁶⁴ and reserve a tiny pre-roll; refused instead.
      {[](VadConfig& c) {
         c.hop_size = 1u << 20;
         c.pre_speech_chunks = 1ull << 45;
       },
       "Invalid pre_speech_chunks: hop_size × pre_speech_chunks must be at most 16777216 samples"},
      // The quiet tail of an utterance grows with silence_chunks: bounded like the pre-roll.
      {[](VadConfig& c) {
         c.hop_size = 1024;
         c.silence_chunks = 1u << 14;
       },
       ""},
      {[](VadConfig& c) {
         c.hop_size = 1024;
         c.silence_chunks = (1u << 14) + 1;
       },
       silence},
      {[](VadConfig& c) {
         c.hop_size = 1;
         // 1 × 2⁶⁰ does not wrap, but it is far above the limit.
         c.silence_chunks = 1ull << 60;
       },
       silence},
  };
  for (const auto& c : cases) {
    // Read again on each pass, because accepted cases change the stored settings.
    const Json before = call(dispatcher, "get_vad_config").value();
    const Json sent = vad(c.tweak);
    Reply r = call(dispatcher, "update_vad_config", {{"config", sent}});
    const Json after = call(dispatcher, "get_vad_config").value();
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(after, sent);
    } else {
      EXPECT_EQ(r.error(), c.error) << sent.dump();
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(AudioCommands, StartRefusesASecondCaptureAndKeepsTheFirstSettings) {
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"vadConfig", vad()}, {"deviceId", nullptr}}).ok());
  EXPECT_TRUE(call(dispatcher, "get_capture_status").value().get<bool>());
  EXPECT_EQ(log.events().at(0).name, "capture-started");
  // capture-started carries the stream's sample rate.
  EXPECT_EQ(log.events().at(0).payload, 48000);

  Json other = vad([](VadConfig& c) { c.silence_chunks = 3; });
  // The refused start neither stores its settings nor opens a second stream.
  EXPECT_EQ(call(dispatcher, "start_system_audio_capture", {{"vadConfig", other}}).error(), "Capture already running");
  EXPECT_EQ(call(dispatcher, "get_vad_config").value(), vad());
  EXPECT_EQ(opened_devices.size(), 1u);
}

TEST_F(AudioCommands, GetVadConfigWritesTheFractionsAsTheyWereSet) {
  // The fractions are kept as 32-bit floats; written widened to double they read
  // 0.012000000104308128 and the like.
  const char* const defaults =
      R"({"enabled":true,"hop_size":1024,"sensitivity_rms":0.012,"peak_threshold":0.035,"silence_chunks":45,)"
      R"("min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.003,"max_recording_duration_secs":180})";
  // The exact text is compared, so both key order and number format count.
  EXPECT_EQ(call(dispatcher, "get_vad_config").json_text(), defaults);
  // As the settings panel sends them: a preset, slider steps, the ends of the sliders.
  const char* const sent_by_page[] = {
      R"({"enabled":true,"hop_size":1024,"sensitivity_rms":0.015,"peak_threshold":0.035,"silence_chunks":45,)"
      R"("min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.005,"max_recording_duration_secs":180})",
      R"({"enabled":false,"hop_size":512,"sensitivity_rms":0.0035,"peak_threshold":0.07,"silence_chunks":30,)"
      R"("min_speech_chunks":5,"pre_speech_chunks":8,"noise_gate_threshold":0.0001,"max_recording_duration_secs":60})",
      R"({"enabled":true,"hop_size":1024,"sensitivity_rms":0.02,"peak_threshold":0.1,"silence_chunks":45,)"
      R"("min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.01,"max_recording_duration_secs":180})",
  };
  for (const char* sent : sent_by_page) {
    ASSERT_TRUE(call(dispatcher, "update_vad_config", {{"config", Json::parse(sent)}}).ok()) << sent;
    EXPECT_EQ(call(dispatcher, "get_vad_config").json_text(), sent);
  }
}

TEST_F(AudioCommands, StartRefusesSettingsThatUpdateWouldRefuseAndStoresNothing) {
  // Start used to take its settings unchecked; a zero hop_size would then stall the segmenter.
  for (auto tweak : std::vector<std::function<void(VadConfig&)>>{[](VadConfig& c) { c.sensitivity_rms = 5.0f; },
                                                                 [](VadConfig& c) { c.hop_size = 0; }}) {
    Reply r = call(dispatcher, "start_system_audio_capture", {{"vadConfig", vad(tweak)}});
    EXPECT_FALSE(r.ok());
    // The settings are checked before the device is opened, so a refusal leaves the settings and
    // the opener untouched.
    EXPECT_EQ(call(dispatcher, "get_vad_config").value(), vad());
    EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  }
  EXPECT_TRUE(opened_devices.empty());
}

TEST_F(AudioCommands, StartAcceptsRatesFrom8000To96000Only) {
  // 7999 and 192000 lie just outside the accepted range on either side.
  for (std::uint32_t r : {7999u, 8000u, 96000u, 192000u}) {
    rate = r;
    Reply reply = call(dispatcher, "start_system_audio_capture");
    if (r == 8000 || r == 96000) {
      EXPECT_TRUE(reply.ok()) << r;
      // Frees the slot so that the next rate in the loop can start.
      ASSERT_TRUE(call(dispatcher, "stop_system_audio_capture").ok());
    } else {
      EXPECT_EQ(reply.error(), "Invalid sample rate: " + std::to_string(r) + ". Expected 8000-96000 Hz");
      // The stream was opened to read its rate, then released when that rate was refused.
      EXPECT_TRUE(last.expired()) << "the refused stream is still open";
      EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
    }
  }
}

TEST_F(AudioCommands, AManualTakeThatEndsByItselfFreesTheSlotForTheNextStart) {
  Json manual = vad([](VadConfig& c) {
    c.enabled = false;
    c.max_recording_duration_secs = 0;  // ends at its first sample
  });
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"vadConfig", manual}, {"deviceId", "default"}}).ok());
  ASSERT_TRUE(log.wait_for("continuous-recording-start"));
  feed(10);
  ASSERT_TRUE(log.wait_for("continuous-recording-stopped"));
  // The take ends on the capture thread, so the status is polled until it changes.
  ASSERT_TRUE(eventually([&] { return !call(dispatcher, "get_capture_status").value().get<bool>(); }));
  EXPECT_TRUE(eventually([&] { return last.expired(); })) << "the ended capture was not released";
  EXPECT_TRUE(call(dispatcher, "start_system_audio_capture").ok());
  // capture-stopped belongs to a stop command or a lost device, not to a take that ended by
  // itself.
  for (const auto& e : log.events()) EXPECT_NE(e.name, "capture-stopped") << "a normal end sends no capture-stopped";
}

TEST_F(AudioCommands, ManualStopSendsTheTakeAndAStopDiscardsOne) {
  Json manual = vad([](VadConfig& c) { c.enabled = false; });
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture", {{"vadConfig", manual}}).ok());
  ASSERT_TRUE(log.wait_for("continuous-recording-start"));
  // One second of samples at the fixture's 48000 Hz.
  feed(48000);
  ASSERT_TRUE(log.wait_for("recording-progress"));  // the whole second is in the take
  ASSERT_TRUE(call(dispatcher, "manual_stop_continuous").ok());
  ASSERT_TRUE(log.wait_for("speech-detected"));
  ASSERT_TRUE(log.wait_for("continuous-recording-stopped"));
  // The second-to-last event is speech-detected, whose WAV holds exactly the second that was fed.
  EXPECT_EQ(testing::wav_samples(log.events().at(log.events().size() - 2).payload), 48000u);

  // A second take, discarded by stopping the capture: none of the take's end events.
  ASSERT_TRUE(eventually([&] { return !state.has_task(); }));
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture").ok());
  // Waits for a second start event, because the first take's event is still in the log.
  ASSERT_TRUE(log.wait_for("continuous-recording-start", 2));
  feed(4800);
  ASSERT_TRUE(call(dispatcher, "stop_system_audio_capture").ok());
  EXPECT_TRUE(last.expired());
  EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  auto names = log.names();
  // The discarded take added no continuous-recording-stopped of its own.
  EXPECT_EQ(std::count(names.begin(), names.end(), "continuous-recording-stopped"), 1);
  EXPECT_EQ(names.back(), "capture-stopped");
}

TEST_F(AudioCommands, ALostDeviceEndsTheCaptureAndTellsThePages) {
  ASSERT_TRUE(call(dispatcher, "start_system_audio_capture").ok());
  feed(480);
  // Ends the blocking read with a device failure rather than a timeout.
  last.lock()->channel.device_failed();
  ASSERT_TRUE(log.wait_for("capture-stopped"));
  EXPECT_FALSE(call(dispatcher, "get_capture_status").value().get<bool>());
  EXPECT_FALSE(state.has_task());
}

TEST_F(AudioCommands, StopWithNothingRunningStillAnswersAndAnnounces) {
  Reply r = call(dispatcher, "stop_system_audio_capture");
  EXPECT_TRUE(r.ok());
  // Stop answers null and sends capture-stopped even when nothing was running.
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(log.names(), std::vector<std::string>{"capture-stopped"});
}

// start_task passes a fresh id to the factory that makes the task thread; finish_task(id) answers
// whether that id still owns the slot, so an old task cannot clear a newer one.
TEST(AudioStateSlot, ATaskEndingAfterAStopNeverClearsTheNextCapture) {
  AudioState state;
  std::latch release_first(1);
  std::atomic<int> first_found_its_slot{-1};
  // The first task is past its last wait when the stop comes: it still runs its end code.
  ASSERT_TRUE(state.start_task([&](std::uint64_t id) {
    return std::jthread([&, id] {
      release_first.wait();
      first_found_its_slot = state.finish_task(id) ? 1 : 0;
    });
  }));
  // The stop empties the slot first and then blocks until the first thread ends, which waits on
  // the latch.
  std::jthread stopper([&] { state.stop_task(); });  // takes the first out, waits for it to end
  ASSERT_TRUE(testing::eventually([&] { return !state.has_task(); }));
  // The slot is empty although the first thread still runs, so a second task can start.
  ASSERT_TRUE(state.start_task([](std::uint64_t) { return std::jthread([](std::stop_token) {}); }));
  release_first.count_down();
  stopper.join();
  // The first task's end code ran after the second start and found its id gone.
  EXPECT_EQ(first_found_its_slot.load(), 0);
  EXPECT_TRUE(state.has_task()) << "the old task emptied the new capture's slot";
}

}  // namespace
}  // namespace zorvek::speaker
