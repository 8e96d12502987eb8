#pragma once
// Single-producer single-consumer ring of float samples. The producer is the sound server's
// callback thread, so push never allocates, locks or waits; each side caches the other's
// position and reloads it only when it seems to have run out.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zorvek::speaker {

class SampleRing {
 public:
  // `capacity` is rounded up to a power of two.
  explicit SampleRing(std::size_t capacity);
  std::size_t capacity() const { return mask_ + 1; }

  // Producer: stores as many of the n samples as fit, from the first; returns how many.
  std::size_t push(const float* samples, std::size_t n);
  // Consumer: takes up to n samples; returns how many.
  std::size_t pop(float* out, std::size_t n);

 private:
  std::unique_ptr<float[]> data_;
  std::size_t mask_;
  // Each position on its own cache line so the two threads do not fight over one.
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::size_t cached_read_ = 0;  // producer's copy
  alignas(64) std::atomic<std::size_t> read_{0};
  alignas(64) std::size_t cached_write_ = 0;  // consumer's copy
};

// Lets one thread sleep until another signals, with a time limit; the signalling side makes at
// most one futex call and never blocks, so it is safe on a real-time thread.
class Waker {
 public:
  // Reader: call before the last check for work, then wait with the returned ticket. A wake that
  // comes between the two makes the wait return at once, so no wake-up is lost.
  std::uint32_t prepare();
  void wait(std::uint32_t ticket, std::chrono::nanoseconds timeout);
  // Reader: found work after prepare after all; no wait follows.
  void cancel() { waiting_.store(false, std::memory_order_relaxed); }
  // Writer (or anyone who wants the reader to look again).
  void wake();

 private:
  std::atomic<std::uint32_t> seq_{0};
  std::atomic<bool> waiting_{false};
};

}  // namespace zorvek::speaker
