#include "speaker/native/capture_channel.h"

namespace zorvek::speaker {

void CaptureChannel::receive(const float* samples, std::size_t count) {
  if (closed_.load(std::memory_order_acquire)) return;
  const std::size_t stored = ring_.push(samples, count);
  if (stored < count) {
    // What does not fit is the newest audio of this buffer; it is dropped. A reader that stays
    // behind for this many callbacks in a row will not catch up, so the stream ends.
    if (++short_callbacks_ > kMaxShortCallbacks) closed_.store(true, std::memory_order_release);
  } else {
    short_callbacks_ = 0;
  }
  waker_.wake();
}

void CaptureChannel::device_failed() {
  closed_.store(true, std::memory_order_release);
  waker_.wake();
}

ReadResult CaptureChannel::read(std::span<float> out, std::chrono::milliseconds timeout) {
  if (out.empty()) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (std::size_t n = ring_.pop(out.data(), out.size())) return {n, false};
    // Register first, then look at closed and the ring again: a writer that stores samples or
    // closes after this point finds the reader registered and wakes it.
    const std::uint32_t ticket = waker_.prepare();
    const bool was_closed = closed_.load(std::memory_order_acquire);
    if (std::size_t n = ring_.pop(out.data(), out.size())) {
      waker_.cancel();
      return {n, false};
    }
    if (was_closed) {
      waker_.cancel();
      return {0, true};
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) {
      waker_.cancel();
      return {0, false};
    }
    // A wake without new samples (a callback that found the ring full, a signal) just goes
    // round again until the time is up.
    waker_.wait(ticket, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

void receive_audio(void* channel, const float* samples, std::size_t count) {
  static_cast<CaptureChannel*>(channel)->receive(samples, count);
}

void audio_ended(void* channel) { static_cast<CaptureChannel*>(channel)->device_failed(); }

}  // namespace zorvek::speaker
