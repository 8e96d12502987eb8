#include "speaker/native/capture_channel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace zorvek::speaker {
namespace {

using namespace std::chrono_literals;

std::vector<float> counting(std::size_t from, std::size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), static_cast<float>(from));
  return v;
}

std::vector<float> drain(CaptureChannel& ch, bool* ended = nullptr) {
  std::vector<float> out, buf(7);  // an odd buffer so reads cross the ring's wrap
  for (;;) {
    ReadResult r = ch.read(buf, 0ms);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.count));
    if (r.count == 0) {
      if (ended) *ended = r.ended;
      return out;
    }
  }
}

TEST(SampleRing, KeepsOrderAcrossTheWrapAndStoresOnlyWhatFits) {
  SampleRing ring(8);
  auto a = counting(0, 5);
  EXPECT_EQ(ring.push(a.data(), a.size()), 5u);
  float out[8];
  EXPECT_EQ(ring.pop(out, 3), 3u);
  auto b = counting(5, 10);
  EXPECT_EQ(ring.push(b.data(), b.size()), 6u);  // 2 left + 6 = full
  EXPECT_EQ(ring.pop(out, 8), 8u);
  EXPECT_EQ(std::vector<float>(out, out + 8), counting(3, 8));
  EXPECT_EQ(ring.pop(out, 8), 0u);
}

TEST(CaptureChannel, EndsAfterFiftyOneShortCallbacksInARowAndDeliversWhatWasStored) {
  CaptureChannel ch(16);
  const auto buffer = counting(0, 10);
  ch.receive(buffer.data(), 10);
  // From here every callback is short. 50 of them leave the stream open...
  for (int i = 0; i < 50; ++i) ch.receive(buffer.data(), 10);
  EXPECT_FALSE(ch.closed());
  // ...the 51st ends it; the reader gets the 16 stored samples (the oldest), then the end.
  ch.receive(buffer.data(), 10);
  EXPECT_TRUE(ch.closed());
  bool ended = false;
  auto got = drain(ch, &ended);
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 10), counting(0, 10));
  EXPECT_EQ(std::vector<float>(got.begin() + 10, got.end()), counting(0, 6));
  EXPECT_TRUE(ended);
  // Once closed nothing is stored any more.
  ch.receive(buffer.data(), 1);
  EXPECT_TRUE(drain(ch, &ended).empty());
  EXPECT_TRUE(ended);
}

TEST(CaptureChannel, ACallbackThatFitsResetsTheShortCount) {
  CaptureChannel ch(16);
  const auto buffer = counting(0, 16);
  ch.receive(buffer.data(), 16);
  for (int i = 0; i < 50; ++i) ch.receive(buffer.data(), 1);
  drain(ch);
  ch.receive(buffer.data(), 4);  // fits: the count starts again
  ch.receive(buffer.data(), 12);
  for (int i = 0; i < 50; ++i) ch.receive(buffer.data(), 1);
  EXPECT_FALSE(ch.closed());
}

TEST(CaptureChannel, AnEmptyOpenStreamWaitsAndIsWokenByTheNextCallback) {
  CaptureChannel ch;
  float buf[4];
  ReadResult r = ch.read(buf, 1ms);
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.ended);

  // A reader already asleep with a long limit is woken by the writer; a lost wake-up would show
  // as an empty read after the full minute.
  std::jthread writer([&ch] {
    std::this_thread::sleep_for(20ms);  // let the reader go to sleep first (not needed for correctness)
    const float s = 0.5f;
    ch.receive(&s, 1);
  });
  r = ch.read(buf, 60s);
  ASSERT_EQ(r.count, 1u);
  EXPECT_EQ(buf[0], 0.5f);
}

TEST(CaptureChannel, ALostDeviceEndsTheStreamAfterItsLastSamples) {
  CaptureChannel ch;
  const auto buffer = counting(0, 5);
  receive_audio(&ch, buffer.data(), buffer.size());
  audio_ended(&ch);
  bool ended = false;
  EXPECT_EQ(drain(ch, &ended), buffer);
  EXPECT_TRUE(ended);
}

// Two threads at full speed; run under ThreadSanitizer too. Every sample arrives once, in order.
TEST(CaptureChannel, StressTwoThreadsKeepEverySampleInOrder) {
  constexpr std::size_t kTotal = 2'000'000;
  SampleRing ring(4096);
  Waker waker;
  std::atomic<bool> done{false};
  std::jthread producer([&] {
    std::vector<float> chunk(300);
    std::size_t next = 0;
    while (next < kTotal) {
      const std::size_t n = std::min<std::size_t>(1 + next % 299, kTotal - next);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<float>((next + i) % 1'000'000);
      std::size_t sent = 0;
      while (sent < n) {
        sent += ring.push(chunk.data() + sent, n - sent);
        waker.wake();
      }
      next += n;
    }
    done.store(true);
    waker.wake();
  });
  std::vector<float> buf(257);
  std::size_t expected = 0;
  bool in_order = true;
  while (expected < kTotal) {
    const std::uint32_t ticket = waker.prepare();
    std::size_t n = ring.pop(buf.data(), buf.size());
    if (n == 0) {
      if (done.load()) break;
      waker.wait(ticket, 100ms);
      continue;
    }
    waker.cancel();
    for (std::size_t i = 0; i < n; ++i, ++expected)
      in_order = in_order && buf[i] == static_cast<float>(expected % 1'000'000);
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected, kTotal);
}

TEST(CaptureChannel, StressReaderSeesIncreasingSamplesThenTheEnd) {
  CaptureChannel ch(1024);
  std::jthread producer([&ch] {
    std::vector<float> chunk(480);
    for (std::size_t c = 0; c < 2000; ++c) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(c * chunk.size() + i);
      ch.receive(chunk.data(), chunk.size());
    }
    ch.device_failed();
  });
  std::vector<float> buf(100);
  float last = -1.0f;
  bool increasing = true;
  for (;;) {
    ReadResult r = ch.read(buf, 10s);
    if (r.ended) break;
    ASSERT_GT(r.count, 0u) << "a read timed out although the producer had ended the stream";
    for (std::size_t i = 0; i < r.count; ++i) {
      increasing = increasing && buf[i] > last;
      last = buf[i];
    }
  }
  EXPECT_TRUE(increasing);
}

}  // namespace
}  // namespace zorvek::speaker
