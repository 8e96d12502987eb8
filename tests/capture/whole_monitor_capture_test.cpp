/*
 * Tests WholeMonitorCapture against a fake screen whose pixels encode column, row and monitor, so
 * each decoded PNG shows which monitor was grabbed and whether channels and padded rows came
 * through intact. The fake records grab order and flags any grab that starts while another is
 * running. The tests cover which monitor is chosen, each failure's error text, calls from many
 * threads, and the capture command getting the calling window's frame through the dispatcher.
 */
#include "capture/capture_commands.h"
#include "capture/png_read.h"
#include "capture/whole_monitor_capture.h"
#include "lib/base64.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <thread>

namespace zorvek::capture {
namespace {

using platform::BgrxView;
using platform::MonitorBounds;
using platform::ScreenError;

// A screen whose monitors show pixels made from their own position, so the PNG tells which
// monitor was grabbed and whether the channels came through in order.
class FakeScreen : public platform::ScreenSource {
 public:
  std::vector<MonitorBounds> list = {{0, 0, 64, 48, true}, {64, 0, 32, 24, false}};
  std::function<void()> on_monitors;  // may throw
  std::function<void()> on_grab;      // may throw
  std::vector<std::size_t> grabbed;   // indexes into `list`, in call order
  // Number of grab calls running right now; each grab adds one on entry and takes one off on exit.
  std::atomic<int> inside{0};
  // Set when a grab starts while another is still inside, which means two callers reached the
  // screen at once.
  std::atomic<bool> overlapped{false};

  std::vector<MonitorBounds> monitors() override {
    if (on_monitors) on_monitors();
    return list;
  }

  BgrxView grab(const MonitorBounds& m) override {
    if (inside.fetch_add(1) != 0) overlapped = true;
    // The decrement sits in a destructor, so it still runs when on_grab throws.
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { n.fetch_sub(1); }
    } leave{inside};
    if (on_grab) on_grab();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].x == m.x && list[i].y == m.y) grabbed.push_back(i);
    // For width 32 a row is 136 bytes, of which 128 hold pixels; the encoder must step by stride,
    // not by width times four.
    const std::size_t stride = std::size_t{m.width} * 4 + 8;  // padded rows, as a server may send
    pixels.resize(stride * m.height);
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x) {
        std::uint8_t* p = pixels.data() + y * stride + x * 4;
        p[0] = static_cast<std::uint8_t>(x);        // blue
        p[1] = static_cast<std::uint8_t>(y);        // green
        p[2] = static_cast<std::uint8_t>(m.x + 1);  // red: which monitor
        p[3] = 0x12;                                // unused by the server
      }
    // The view points into `pixels`, so it stays valid only until the next grab resizes and
    // overwrites that buffer.
    return {pixels.data(), m.width, m.height, stride};
  }

  std::vector<std::uint8_t> pixels;
};

// Yields nothing for an error reply, a value that is not base64, or bytes that read_png does not
// accept.
std::optional<testing::DecodedPng> decode(const Reply& r) {
  if (!r.ok()) return std::nullopt;
  const auto bytes = base64::decode(r.value().get<std::string>());
  if (!bytes) return std::nullopt;
  return testing::read_png(*bytes);
}

TEST(WholeMonitorCapture, EncodesTheMonitorHoldingTheWindow) {
  auto screen = std::make_unique<FakeScreen>();
  FakeScreen& fake = *screen;
  WholeMonitorCapture capture(std::move(screen));

  const auto png = decode(capture.capture_to_base64({70, 5, 10, 10}));
  ASSERT_TRUE(png);
  // The window at x 70 lies only in the second monitor, which spans x 64 to 96.
  EXPECT_EQ(fake.grabbed, std::vector<std::size_t>{1});
  EXPECT_EQ(png->width, 32u);
  EXPECT_EQ(png->height, 24u);
  EXPECT_EQ(png->pixel(0, 0), 0x410000ffu);    // red = 64 + 1, opaque
  // Blue 31 is 0x1f and green 23 is 0x17 at the last column and row.
  EXPECT_EQ(png->pixel(31, 23), 0x41171fffu);  // green = row, blue = column

  // A second capture of another size reuses the buffers and still comes out whole.
  const auto first = decode(capture.capture_to_base64({0, 0, 10, 10}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 64u);
  // Red 0 + 1, green 47 (0x2f) and blue 63 (0x3f) at the far corner of the 64×48 monitor.
  EXPECT_EQ(first->pixel(63, 47), 0x012f3fffu);
}

TEST(WholeMonitorCapture, ReportsEachFailureWithItsText) {
  struct Case {
    const char* name;
    std::function<void(FakeScreen&)> setup;
    std::string expected;
  };
  const Case cases[] = {
      {"list fails", [](FakeScreen& s) { s.on_monitors = [] { throw ScreenError("no display"); }; },
       "Failed to get monitors: no display"},
      {"empty list", [](FakeScreen& s) { s.list.clear(); }, "No monitors found"},
      {"grab fails", [](FakeScreen& s) { s.on_grab = [] { throw ScreenError("gone"); }; },
       "Failed to capture image: gone"},
      {"encoder refuses",
       [](FakeScreen& s) {
         // A monitor with zero width gets past listing and grabbing but leaves the encoder nothing
         // to encode.
         s.list = {{0, 0, 0, 10, true}};
       },
       "Failed to encode to PNG: image has no pixels"},
      {"unexpected failure", [](FakeScreen& s) { s.on_grab = [] { throw std::bad_alloc(); }; },
       "Task panicked: std::bad_alloc"},
  };
  for (const auto& c : cases) {
    auto screen = std::make_unique<FakeScreen>();
    c.setup(*screen);
    WholeMonitorCapture capture(std::move(screen));
    const Reply r = capture.capture_to_base64({0, 0, 10, 10});
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
  }
}

TEST(WholeMonitorCapture, CallsFromManyThreadsNeverShareTheScreen) {
  auto screen = std::make_unique<FakeScreen>();
  FakeScreen& fake = *screen;
  // The yields keep each grab open longer, so overlapping calls would be more likely to show up in
  // `overlapped`.
  fake.on_grab = [] {
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
  };
  WholeMonitorCapture capture(std::move(screen));
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Odd threads ask for x 70 (the 32-wide monitor) and even threads ask for x 0 (the 64-wide
        // one), so a reply that mixed up two callers' grabs would have the wrong width.
        const auto png = decode(capture.capture_to_base64({t % 2 ? 70 : 0, 0, 5, 5}));
        if (png && png->width == (t % 2 ? 32u : 64u)) ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(fake.overlapped);
  // 8 threads times 10 captures each.
  EXPECT_EQ(good, 80);
}

struct InlineRunner : TaskRunner {
  // Runs the task before returning, so the reply callback has already fired when dispatch returns.
  void post(std::function<void()> task) override { task(); }
};

TEST(CaptureCommand, UsesTheFrameTheShellGivesForTheCallingWindow) {
  auto screen = std::make_unique<FakeScreen>();
  FakeScreen& fake = *screen;
  // The second monitor is left of the origin, so an unknown frame picks it by distance.
  fake.list = {{100, 0, 64, 48, true}, {-40, 0, 32, 24, false}};
  WholeMonitorCapture capture(std::move(screen));
  InlineRunner runner;
  Dispatcher dispatcher(runner);
  std::vector<std::string> asked;
  bind_capture_to_base64(dispatcher, capture, [&](const Caller& c) -> std::optional<WindowRect> {
    asked.push_back(c.window_label);
    // This frame lies inside the monitor at x 100 to 164, so "main" should get index 0.
    if (c.window_label == "main") return WindowRect{120, 10, 20, 20};
    return std::nullopt;
  });

  for (const char* label : {"main", "dashboard"}) {
    std::optional<Reply> reply;
    ASSERT_TRUE(dispatcher.dispatch("capture_to_base64", Json::object(), Caller{label}, [&](Reply r) { reply = r; }));
    ASSERT_TRUE(reply && reply->ok()) << label << ": " << (reply ? reply->error() : "no reply");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"main", "dashboard"}));
  // The "dashboard" caller gets no frame, and the grab order shows that capture fell back to the
  // monitor at index 1.
  EXPECT_EQ(fake.grabbed, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace zorvek::capture
