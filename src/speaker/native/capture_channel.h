#pragma once
// The hand-over between the sound server's callback thread and the capture worker: a ring of
// samples, a waker, and the rules that end the stream (the reader fell too far behind, or the
// device went away).
#include "speaker/native/sample_ring.h"
#include "speaker/native/sample_source.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zorvek::speaker {

class CaptureChannel {
 public:
  static constexpr std::size_t kRingCapacity = 131072;  // ≈2.7 s at 48 kHz
  // Consecutive callbacks that could not store all their samples before the stream ends.
  static constexpr std::uint32_t kMaxShortCallbacks = 50;

  explicit CaptureChannel(std::size_t capacity = kRingCapacity) : ring_(capacity) {}

  // Producer side; never allocates, locks or waits.
  void receive(const float* samples, std::size_t count);
  void device_failed();

  // Consumer side: see SampleSource::read.
  ReadResult read(std::span<float> out, std::chrono::milliseconds timeout);

  bool closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  SampleRing ring_;
  Waker waker_;
  std::atomic<bool> closed_{false};
  std::uint32_t short_callbacks_ = 0;  // producer only
};

// Plain-function forms of the producer side, for the tap layer's callbacks (context: the channel).
void receive_audio(void* channel, const float* samples, std::size_t count);
void audio_ended(void* channel);

}  // namespace zorvek::speaker
