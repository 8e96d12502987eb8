/*
 * Tests choose_monitor and window_rect. choose_monitor picks the index of the monitor a window
 * rectangle overlaps most and falls back to the nearest centre when it overlaps none. window_rect
 * fits 64-bit shell values into a WindowRect. The cases cover ties, where the first listed monitor
 * wins, and coordinates at the ends of the 32-bit range, where edges must saturate and distances
 * must not wrap.
 */
#include "capture/monitor_choice.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvek::capture {
namespace {

using platform::MonitorBounds;
constexpr std::int32_t kMaxI = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinI = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kMaxU = std::numeric_limits<std::uint32_t>::max();

struct Case {
  const char* name;
  std::vector<MonitorBounds> monitors;
  WindowRect window;
  std::optional<std::size_t> expected;
};

// Worked overlaps against the left monitor, which ends at x 1920. A 300-wide window at 1800 has
// 120 columns on it and 180 on the right one, so index 1; at 1700 it is 220 against 80, so index
// 0. At 1820 with width 200 it is 100 each, a tie that goes to whichever monitor is listed first.
TEST(MonitorChoice, PicksByLargestOverlapThenNearestCentre) {
  const MonitorBounds left{0, 0, 1920, 1080, true};
  const MonitorBounds right{1920, 0, 2560, 1440, false};
  const MonitorBounds west{-1920, 0, 1920, 1080, false};
  const MonitorBounds at_origin{0, 0, 2560, 1440, true};
  const Case cases[] = {
      {"wholly on the first", {left, right}, {100, 100, 600, 50}, 0},
      {"wholly on the second", {left, right}, {3000, 500, 600, 50}, 1},
      {"across, larger part on the second", {left, right}, {1800, 100, 300, 100}, 1},
      {"across, larger part on the first", {left, right}, {1700, 100, 300, 100}, 0},
      {"equal parts keep the first listed", {left, right}, {1820, 100, 200, 100}, 0},
      {"equal parts keep the first listed, other order", {right, left}, {1820, 100, 200, 100}, 0},
      {"under the shorter monitor: nearest centre", {left, right}, {100, 1200, 400, 100}, 0},
      {"off-screen right: nearest centre", {left, right}, {10000, 300, 400, 100}, 1},
      {"off-screen above left: nearest centre", {left, right}, {-5000, -5000, 400, 100}, 0},
      // A frame that could not be read and no monitor known: an empty rectangle at the origin
      // overlaps nothing, so the nearest centre decides even over a monitor holding the origin.
      {"empty frame at the origin", {at_origin, west}, {0, 0, 0, 0}, 1},
      {"equal distances keep the first listed",
       {{-200, 0, 100, 100, false}, {100, 0, 100, 100, false}},
       {0, 0, 0, 100},
       0},
      // Edges saturate instead of wrapping into negative numbers.
      {"huge frame at the end of the space",
       {left, {-1073741824, 0, 100, 100, false}, {kMaxI - 1000, 0, 1000, 1000, false}},
       {kMaxI - 10, 0, kMaxU, 50},
       2},
      // Centres far apart must not wrap into a small distance.
      {"opposite ends of the space",
       {{kMinI, 0, 100, 100, false}, {kMaxI - 200, 0, 100, 100, false}},
       {kMaxI - 50, 500, 10, 10},
       1},
      {"no monitors", {}, {0, 0, 100, 100}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_monitor(c.window, c.monitors), c.expected) << c.name;
}

TEST(MonitorChoice, ShellValuesAreClampedIntoTheFrame) {
  struct Row {
    std::int64_t x, y, w, h;
    WindowRect expected;
  };
  // Values past the int32 range saturate at its ends, a width of 2^32 stops at the uint32 maximum,
  // and a negative height becomes 0.
  const Row rows[] = {
      {-10, 54, 600, 60, {-10, 54, 600, 60}},
      {std::int64_t{kMaxI} + 5, std::int64_t{kMinI} - 5, std::int64_t{kMaxU} + 1, -3, {kMaxI, kMinI, kMaxU, 0}},
  };
  for (const auto& r : rows) {
    const WindowRect got = window_rect(r.x, r.y, r.w, r.h);
    EXPECT_EQ(got.x, r.expected.x);
    EXPECT_EQ(got.y, r.expected.y);
    EXPECT_EQ(got.width, r.expected.width);
    EXPECT_EQ(got.height, r.expected.height);
  }
}

}  // namespace
}  // namespace zorvek::capture
