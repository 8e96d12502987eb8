#pragma once
// Test helpers: an event recorder on a real EventBus, a scripted sample source, and a WAV
// length reader.
#include "lib/base64.h"
#include "lib/events.h"
#include "speaker/native/sample_source.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zorvek::speaker::testing {

struct Event {
  std::string name;
  Json payload;
};

// Records every event the bus sends to the pages, in order; safe from any thread.
class EventLog {
 public:
  explicit EventLog(EventBus& bus) : bus_(bus) {
    bus.set_page_sink([this](const std::string& name, const Json& payload, const Json&) {
      std::lock_guard lock(mutex_);
      events_.push_back({name, payload});
      cv_.notify_all();
    });
  }
  ~EventLog() { bus_.set_page_sink(nullptr); }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }
  // Waits until an event of that name has arrived `count` times; false after `limit`.
  bool wait_for(const std::string& name, std::size_t count = 1,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      std::size_t n = 0;
      for (const auto& e : events_) n += e.name == name;
      return n >= count;
    });
  }

 private:
  EventBus& bus_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Number of 16-bit samples in a base64 WAV of ours (its data chunk length / 2).
inline std::size_t wav_samples(const Json& payload) {
  auto bytes = base64::decode(payload.get<std::string>());
  if (!bytes || bytes->size() < 44) return static_cast<std::size_t>(-1);
  return (bytes->size() - 44) / 2;
}

// Plays a script: each step hands out samples (in reads of at most the reader's buffer), may
// run an action first, and moves a fake clock. An exhausted script ends the stream when
// `end_at_last` is set, else answers "nothing yet" at once.
class ScriptedSource : public SampleSource {
 public:
  struct Step {
    std::vector<float> samples;
    std::function<void()> action;
    std::chrono::milliseconds advance{0};  // added to the clock when the step is read
  };
  explicit ScriptedSource(std::uint32_t rate) : rate_(rate) {}
  std::uint32_t sample_rate() const override { return rate_; }
  ReadResult read(std::span<float> out, std::chrono::milliseconds) override {
    if (steps_.empty()) return {0, end_at_last};
    Step& s = steps_.front();
    if (s.action) std::exchange(s.action, nullptr)();
    clock += s.advance;
    s.advance = {};
    const std::size_t n = std::min(out.size(), s.samples.size() - offset_);
    std::copy_n(s.samples.begin() + static_cast<std::ptrdiff_t>(offset_), n, out.begin());
    offset_ += n;
    if (offset_ == s.samples.size()) {
      steps_.pop_front();
      offset_ = 0;
    }
    return {n, false};
  }
  void add(Step step) { steps_.push_back(std::move(step)); }
  std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::time_point{} + clock; }

  bool end_at_last = false;
  std::chrono::milliseconds clock{0};

 private:
  std::uint32_t rate_;
  std::deque<Step> steps_;
  std::size_t offset_ = 0;
};

}  // namespace zorvek::speaker::testing
