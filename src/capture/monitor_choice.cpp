#include "capture/monitor_choice.h"

#include <algorithm>
#include <limits>

namespace zorvek::capture {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Edges are 32-bit values that saturate instead of wrapping, so a huge frame near the end of
// the coordinate space still ends after it starts.
struct Box {
  std::int64_t left, top, right, bottom;
  std::int64_t centre_x, centre_y;
};

Box box_of(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  const std::int64_t w = std::min<std::int64_t>(width, kMax);
  const std::int64_t h = std::min<std::int64_t>(height, kMax);
  return {x, y, std::min(x + w, kMax), std::min(y + h, kMax), std::min(x + w / 2, kMax), std::min(y + h / 2, kMax)};
}

std::int64_t overlap(const Box& a, const Box& b) {
  const std::int64_t w = std::max<std::int64_t>(0, std::min(a.right, b.right) - std::max(a.left, b.left));
  const std::int64_t h = std::max<std::int64_t>(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
  return w * h;
}

// Differences of two 32-bit coordinates need 33 bits and their squares 66, so the sum is kept
// in 128 bits and far-apart coordinates cannot wrap into a small distance.
unsigned __int128 squared_distance(const Box& a, const Box& b) {
  const std::int64_t dx = a.centre_x - b.centre_x;
  const std::int64_t dy = a.centre_y - b.centre_y;
  const auto ux = static_cast<unsigned __int128>(dx < 0 ? -dx : dx);
  const auto uy = static_cast<unsigned __int128>(dy < 0 ? -dy : dy);
  return ux * ux + uy * uy;
}

}  // namespace

WindowRect window_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi_size = std::numeric_limits<std::uint32_t>::max();
  return {static_cast<std::int32_t>(std::clamp(x, lo, kMax)), static_cast<std::int32_t>(std::clamp(y, lo, kMax)),
          static_cast<std::uint32_t>(std::clamp<std::int64_t>(width, 0, hi_size)),
          static_cast<std::uint32_t>(std::clamp<std::int64_t>(height, 0, hi_size))};
}

std::optional<std::size_t> choose_monitor(const WindowRect& window, std::span<const platform::MonitorBounds> monitors) {
  const Box target = box_of(window.x, window.y, window.width, window.height);

  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const std::int64_t area = overlap(target, box_of(m.x, m.y, m.width, m.height));
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  if (best) return best;

  unsigned __int128 best_distance = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const unsigned __int128 d = squared_distance(target, box_of(m.x, m.y, m.width, m.height));
    if (!best || d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace zorvek::capture
