/*
 * Tests run_continuous_capture in its manual mode by feeding it scripted reads from a
 * ScriptedSource whose fake clock moves forward by each read's stated duration. play records the
 * bus through an EventLog, drops the test's own stop events and returns the CaptureEnd together
 * with the remaining events. Each test then checks the event names in order and the sample count
 * of the WAV carried by "speech-detected". Scripted entries that carry an action instead of
 * samples emit a bus stop or request a token stop at a chosen point in the stream.
 */
#include "speaker/commands/manual_capture.h"

#include "audio_fakes.h"

#include <gtest/gtest.h>

namespace zorvek::speaker {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::ScriptedSource;
using testing::wav_samples;

// Rate given to both the source and the capture; a tenth of a second is kRate / 10 = 800 samples.
constexpr std::uint32_t kRate = 8000;

// Outcome of one play: how the capture ended and the events it emitted.
struct Take {
  CaptureEnd end;
  std::vector<testing::Event> events;
};

// Plays `source` through the manual mode with its fake clock.
Take play(EventBus& bus, ScriptedSource& source, VadConfig config, std::stop_source stop = {}) {
  EventLog log(bus);
  // Forcing this off selects the manual mode whatever config the test passes, while fields such as
  // max_recording_duration_secs still reach the capture.
  config.enabled = false;
  // The clock reads the source's fake time, so time passes only as scripted reads are consumed,
  // not with the wall clock.
  const CaptureEnd end = run_continuous_capture(bus, source, config, kRate, stop.get_token(),
                                                [&source] { return source.now(); });
  std::vector<testing::Event> events;
  for (auto& e : log.events())
    if (e.name != "manual-stop-continuous") events.push_back(std::move(e));  // the test's own stop
  return {end, events};
}

// Tenths of a second of a quiet tone, each read advancing the clock by its own length.
void add_tenths(ScriptedSource& source, int count, std::chrono::milliseconds each = 100ms) {
  // Each entry holds 800 samples of a constant 0.05 and no action; its third field is how far that
  // read advances the clock.
  for (int i = 0; i < count; ++i) source.add({std::vector<float>(kRate / 10, 0.05f), nullptr, each});
}

std::vector<std::string> names(const Take& r) {
  std::vector<std::string> out;
  for (const auto& e : r.events) out.push_back(e.name);
  return out;
}

// 25 tenths are 2.5 s, or 20000 samples at 8000 Hz; progress events carry the whole seconds
// recorded so far (1 and 2), and the start event carries the configured limit.
TEST(ManualCapture, StopSendsTheTakeWithProgressOncePerRecordedSecond) {
  EventBus bus;
  ScriptedSource source(kRate);
  add_tenths(source, 25);
  source.add({{}, [&bus] { bus.emit("manual-stop-continuous"); }, {}});
  add_tenths(source, 5);  // after the stop: never kept
  const Take r = play(bus, source, VadConfig{});
  EXPECT_EQ(r.end, CaptureEnd::Finished);
  ASSERT_EQ(names(r),
            (std::vector<std::string>{"continuous-recording-start", "recording-progress", "recording-progress",
                                      "speech-detected", "continuous-recording-stopped"}));
  EXPECT_EQ(r.events[0].payload, 180);
  EXPECT_EQ(r.events[1].payload, 1);
  EXPECT_EQ(r.events[2].payload, 2);
  EXPECT_EQ(wav_samples(r.events[3].payload), 20000u);
}

TEST(ManualCapture, EndsByItselfAtTheLengthOrTimeLimit) {
  struct Case {
    const char* name;
    std::uint64_t max_secs;
    std::chrono::milliseconds first_read_takes;  // wall-clock time the first read stands for
    std::chrono::milliseconds later_reads_take;
    std::size_t expected_samples;
  };
  // A read's time is added before its samples are kept, so with a clock as fast as the audio
  // the wall-clock limit is met at the first sample of the last second's read.
  const Case cases[] = {
      {"the sample cap", 1, 50ms, 50ms, kRate},
      {"the wall-clock limit", 1, 100ms, 100ms, kRate * 9 / 10 + 1},
      {"a stalled clock is caught at the next sample", 2, 5000ms, 100ms, 1},
      {"a limit of 0 keeps one sample", 0, 100ms, 100ms, 1},
  };
  // Worked cases: at 50 ms per 800 samples the clock runs at half audio speed, so 8000 samples
  // fill before 1 s passes; at 100 ms per read the tenth read's time reaches 1 s, so 9 reads (7200
  // samples) plus one sample are kept; a first read of 5000 ms already exceeds 2 s, and a limit of
  // 0 is exceeded at once, so one sample each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventBus bus;
    ScriptedSource source(kRate);
    source.add({std::vector<float>(kRate / 10, 0.05f), nullptr, c.first_read_takes});
    // 30 more tenths give 3 s of audio, more than any case's limit, so the limit and not the
    // source ends each take.
    add_tenths(source, 30, c.later_reads_take);
    VadConfig config;
    config.max_recording_duration_secs = c.max_secs;
    const Take r = play(bus, source, config);
    EXPECT_EQ(r.end, CaptureEnd::Finished);
    ASSERT_GE(r.events.size(), 3u);
    EXPECT_EQ(r.events.front().payload, c.max_secs);
    EXPECT_EQ(r.events.back().name, "continuous-recording-stopped");
    EXPECT_EQ(r.events[r.events.size() - 2].name, "speech-detected");
    EXPECT_EQ(wav_samples(r.events[r.events.size() - 2].payload), c.expected_samples);
  }
}

// With no sample recorded the capture reports an encoding error between start and stop instead of
// sending audio.
TEST(ManualCapture, AStopBeforeAnySampleReportsNoAudio) {
  EventBus bus;
  ScriptedSource source(kRate);
  source.add({{}, [&bus] { bus.emit("manual-stop-continuous"); }, {}});
  const Take r = play(bus, source, VadConfig{});
  ASSERT_EQ(names(r), (std::vector<std::string>{"continuous-recording-start", "audio-encoding-error",
                                                "continuous-recording-stopped"}));
  EXPECT_EQ(r.events[1].payload, "No audio recorded");
}

TEST(ManualCapture, AnEndedStreamStillSendsWhatWasRecorded) {
  EventBus bus;
  ScriptedSource source(kRate);
  add_tenths(source, 3);
  // The source ends the stream after its last entry, so the 3 tenths (2400 samples) are still sent
  // and the end is Ended.
  source.end_at_last = true;
  const Take r = play(bus, source, VadConfig{});
  EXPECT_EQ(r.end, CaptureEnd::Ended);
  ASSERT_EQ(names(r), (std::vector<std::string>{"continuous-recording-start", "speech-detected",
                                                "continuous-recording-stopped"}));
  EXPECT_EQ(wav_samples(r.events[1].payload), 3u * kRate / 10);
}

// A token stop yields only the start event: no audio and no stopped event.
TEST(ManualCapture, AStoppedCaptureSendsNothingAndLeavesNoListener) {
  EventBus bus;
  ScriptedSource source(kRate);
  std::stop_source stop;
  add_tenths(source, 3);
  source.add({{}, [&stop] { stop.request_stop(); }, {}});
  const Take r = play(bus, source, VadConfig{}, stop);
  EXPECT_EQ(r.end, CaptureEnd::Stopped);
  EXPECT_EQ(names(r), std::vector<std::string>{"continuous-recording-start"});

  // A stop meant for the old take must not end the next one before it records.
  bus.emit("manual-stop-continuous");
  ScriptedSource next(kRate);
  add_tenths(next, 2);
  next.end_at_last = true;
  // A fresh EventLog and source; the take must record both tenths (1600 samples) and emit start,
  // speech-detected and stopped.
  const Take again = play(bus, next, VadConfig{});
  ASSERT_EQ(again.events.size(), 3u);
  EXPECT_EQ(wav_samples(again.events[1].payload), 2u * kRate / 10);
}

}  // namespace
}  // namespace zorvek::speaker
