/*
 * Implements the sample ring and the futex waker. Positions only grow and are masked into the
 * power-of-two storage, so write minus read is the fill level even after wrapping. Each copy
 * splits in two where it crosses the end. The waker's sequence number is the futex word: wake
 * bumps it, and a wait that still sees its ticket sleeps.
 */
#include "speaker/native/sample_ring.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

namespace zorvek::speaker {

// The power of two lets mask_ stand in for a modulo; for example, 100000 becomes 131072.
SampleRing::SampleRing(std::size_t capacity)
    : data_(new float[std::bit_ceil(std::max<std::size_t>(capacity, 2))]),
      mask_(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1) {}

std::size_t SampleRing::push(const float* samples, std::size_t n) {
  const std::size_t w = write_.load(std::memory_order_relaxed);
  // The cached read position can only understate the free space, so read_ is reloaded only when
  // the space seems too small.
  std::size_t free = capacity() - (w - cached_read_);
  if (free < n) {
    cached_read_ = read_.load(std::memory_order_acquire);
    free = capacity() - (w - cached_read_);
  }
  n = std::min(n, free);
  if (n == 0) return 0;
  const std::size_t at = w & mask_;
  const std::size_t first = std::min(n, capacity() - at);
  std::memcpy(&data_[at], samples, first * sizeof(float));
  // When nothing wraps, this copy has length zero.
  std::memcpy(&data_[0], samples + first, (n - first) * sizeof(float));
  write_.store(w + n, std::memory_order_release);
  return n;
}

std::size_t SampleRing::pop(float* out, std::size_t n) {
  const std::size_t r = read_.load(std::memory_order_relaxed);
  std::size_t avail = cached_write_ - r;
  if (avail < n) {
    cached_write_ = write_.load(std::memory_order_acquire);
    avail = cached_write_ - r;
  }
  n = std::min(n, avail);
  if (n == 0) return 0;
  const std::size_t at = r & mask_;
  const std::size_t first = std::min(n, capacity() - at);
  std::memcpy(out, &data_[at], first * sizeof(float));
  std::memcpy(out + first, &data_[0], (n - first) * sizeof(float));
  read_.store(r + n, std::memory_order_release);
  return n;
}

std::uint32_t Waker::prepare() {
  // waiting_ is set before seq_ is read, both sequentially consistent, so a writer either sees
  // waiting_ and wakes the reader, or bumped seq_ earlier and the wait returns at once.
  waiting_.store(true, std::memory_order_seq_cst);
  return seq_.load(std::memory_order_seq_cst);
}

void Waker::wait(std::uint32_t ticket, std::chrono::nanoseconds timeout) {
  if (timeout.count() > 0) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    // Returns at once when seq_ is no longer `ticket`; EINTR and timeouts just end the wait.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&seq_), FUTEX_WAIT_PRIVATE, ticket, &ts, nullptr, 0);
  }
  cancel();
}

void Waker::wake() {
  seq_.fetch_add(1, std::memory_order_seq_cst);
  if (waiting_.load(std::memory_order_seq_cst))
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&seq_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace zorvek::speaker
