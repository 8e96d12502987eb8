#include "speaker/commands/manual_capture.h"

#include "speaker/commands/sample_ops.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace zorvek::speaker {

namespace {

// A stop is noticed within this long even when no samples arrive.
constexpr std::chrono::milliseconds kReadWait{10};

// The listener belongs to the take: removed however the take ends, so a later stop event can
// never reach an old take.
class StopListener {
 public:
  explicit StopListener(EventBus& events) : events_(events) {
    id_ = events_.listen("manual-stop-continuous", [flag = flag_](const Json&) { flag->store(true); });
  }
  ~StopListener() { events_.unlisten(id_); }
  bool requested() const { return flag_->load(); }

 private:
  EventBus& events_;
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
  EventBus::ListenerId id_;
};

}  // namespace

CaptureEnd run_continuous_capture(EventBus& events, SampleSource& stream, const VadConfig& settings,
                                  std::uint32_t sample_rate, std::stop_token stop, const SteadyNow& now) {
  const std::uint64_t max_secs = settings.max_recording_duration_secs;
  std::uint64_t cap;
  if (__builtin_mul_overflow(max_secs, std::uint64_t{sample_rate}, &cap)) cap = UINT64_MAX;
  // Bounded so the duration cannot overflow; the commands allow at most an hour anyway.
  const auto limit = std::chrono::seconds(std::min<std::uint64_t>(max_secs, 1'000'000'000));
  const auto started = now();

  // The take grows as it records: reserving the whole limit up front would hold hundreds of MB
  // for a take that is usually a few seconds.
  std::vector<float> take;
  std::vector<float> buffer(4096);
  CaptureEnd end = CaptureEnd::Finished;
  {
    StopListener stop_listener(events);
    events.emit("continuous-recording-start", max_secs);
    bool done = false;
    while (!done && !stop_listener.requested()) {
      if (stop.stop_requested()) return CaptureEnd::Stopped;
      const ReadResult r = stream.read(buffer, kReadWait);
      if (r.ended) {
        end = CaptureEnd::Ended;
        break;
      }
      if (r.count == 0) continue;
      auto elapsed = now() - started;
      for (std::size_t i = 0; i < r.count && !done; ++i) {
        if (stop_listener.requested()) {
          done = true;
          break;
        }
        take.push_back(buffer[i]);
        if (take.size() % sample_rate == 0) {
          elapsed = now() - started;
          const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
          events.emit("recording-progress", static_cast<std::uint64_t>(std::max<std::int64_t>(secs, 0)));
        }
        if (take.size() >= cap || elapsed >= limit) done = true;
      }
    }
  }
  if (take.empty()) {
    events.emit("audio-encoding-error", "No audio recorded");
  } else {
    apply_noise_gate(take, settings.noise_gate_threshold);
    normalize_audio_level(take, kNormalizeTarget);
    auto wav = samples_to_wav_b64(sample_rate, take);
    if (wav.ok())
      events.emit("speech-detected", wav.value());
    else
      events.emit("audio-encoding-error", wav.error());
  }
  events.emit("continuous-recording-stopped");
  return end;
}

}  // namespace zorvek::speaker
