// The capture against real X servers of the test's own: Xvfb for a single 4K screen, Xorg with
// the dummy driver for two monitors.
#include "capture/png_read.h"
#include "capture/whole_monitor_capture.h"
#include "capture/x_server.h"
#include "lib/base64.h"
#include "platform/x11/x11_screen.h"

#include <gtest/gtest.h>

namespace zorvek::capture {
namespace {

using platform::MonitorBounds;
using platform::x11::X11Screen;

// Every pixel of the screen differs from its neighbours in each channel.
std::uint32_t colour(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t r = (x * 7 + y) & 0xff, g = (y * 3 + (x >> 4)) & 0xff, b = (x ^ y) & 0xff;
  return r << 16 | g << 8 | b;
}
std::uint32_t colour2(std::uint32_t x, std::uint32_t y) { return colour(y, x) ^ 0x5a5a5a; }

testing::DecodedPng capture_png(WholeMonitorCapture& capture, const WindowRect& window) {
  const Reply r = capture.capture_to_base64(window);
  if (!r.ok()) throw std::runtime_error(r.error());
  const auto bytes = base64::decode(r.value().get<std::string>());
  if (!bytes) throw std::runtime_error("not base64");
  auto png = testing::read_png(*bytes);
  if (!png) throw std::runtime_error("not a PNG");
  return *png;
}

// The first pixel that differs from the painting, as "x,y", or "" when all match.
template <class Paint>
std::string first_difference(const testing::DecodedPng& png, std::int32_t origin_x, std::int32_t origin_y,
                             Paint paint) {
  for (std::uint32_t y = 0; y < png.height; ++y)
    for (std::uint32_t x = 0; x < png.width; ++x)
      if (png.pixel(x, y) != (paint(x + origin_x, y + origin_y) << 8 | 0xff))
        return std::to_string(x) + "," + std::to_string(y);
  return "";
}

bool same(const MonitorBounds& a, const MonitorBounds& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.primary == b.primary;
}

TEST(X11Capture, CapturesA4kScreenPixelForPixel) {
  auto server = testing::XServer::xvfb(3840, 2160);
  testing::paint_root(server.display(), colour);

  auto screen = std::make_unique<X11Screen>(server.display());
  X11Screen& x11 = *screen;
  // Xvfb marks no monitor primary: the first one is taken as primary, as GDK does.
  const auto monitors = x11.monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_TRUE(same(monitors[0], {0, 0, 3840, 2160, true}));

  WholeMonitorCapture capture(std::move(screen));
  const auto png = capture_png(capture, {1500, 54, 600, 60});
  ASSERT_EQ(png.width, 3840u);
  ASSERT_EQ(png.height, 2160u);
  EXPECT_TRUE(png.rgba8);
  EXPECT_EQ(first_difference(png, 0, 0, colour), "");

  // The kept segment must show the screen as it is now, not as it was.
  testing::paint_root(server.display(), colour2);
  EXPECT_EQ(first_difference(capture_png(capture, {1500, 54, 600, 60}), 0, 0, colour2), "");
}

TEST(X11Capture, ChoosesAndCapturesOneOfTwoMonitors) {
  auto server = testing::XServer::xorg_dummy();
  ASSERT_TRUE(server.run("xrandr --newmode zorvek_1280x720 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync"));
  ASSERT_TRUE(server.run("xrandr --addmode DUMMY0 zorvek_1280x720 && xrandr --addmode DUMMY1 1920x1080"));
  ASSERT_TRUE(
      server.run("xrandr --output DUMMY0 --mode zorvek_1280x720 --pos 0x0 --primary "
                 "--output DUMMY1 --mode 1920x1080 --pos 1280x0"));
  testing::paint_root(server.display(), colour);

  auto screen = std::make_unique<X11Screen>(server.display());
  X11Screen& x11 = *screen;
  auto monitors = x11.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_TRUE(same(monitors[0], {0, 0, 1280, 720, true}));
  EXPECT_TRUE(same(monitors[1], {1280, 0, 1920, 1080, false}));

  WholeMonitorCapture capture(std::move(screen));
  struct Case {
    const char* name;
    WindowRect window;
    std::int32_t origin_x;
    std::uint32_t width, height;
  };
  // Alternating sizes also exercise the shared segment being reused for smaller and larger grabs.
  const Case cases[] = {
      {"on the left monitor", {100, 54, 400, 60}, 0, 1280, 720},
      {"on the right monitor", {2000, 300, 400, 60}, 1280, 1920, 1080},
      {"across, larger part right", {1200, 54, 400, 60}, 1280, 1920, 1080},
      {"across, larger part left", {1000, 54, 400, 60}, 0, 1280, 720},
      {"off-screen below the right monitor", {2200, 3000, 400, 60}, 1280, 1920, 1080},
  };
  for (const auto& c : cases) {
    const auto png = capture_png(capture, c.window);
    EXPECT_EQ(png.width, c.width) << c.name;
    EXPECT_EQ(png.height, c.height) << c.name;
    if (png.width == c.width) {
      EXPECT_EQ(first_difference(png, c.origin_x, 0, colour), "") << c.name;
    }
  }

  // With no primary output the first monitor is the primary one.
  ASSERT_TRUE(server.run("xrandr --noprimary"));
  monitors = X11Screen(server.display()).monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_FALSE(monitors[1].primary);

  // The screen shrinks after the monitors were listed: the read of a monitor now off the screen
  // is an error, not an X protocol error that would end the program.
  X11Screen stale(server.display());
  const auto before = stale.monitors();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(server.run("xrandr --output DUMMY1 --off"));
  EXPECT_THROW(stale.grab(before[1]), platform::ScreenError);
  EXPECT_EQ(stale.grab(before[0]).width, 1280u);
}

TEST(X11Capture, AServerThatCannotShareMemoryIsACaptureFailure) {
  auto server = testing::XServer::xvfb(640, 480, /*own_shared_memory=*/true);
  WholeMonitorCapture capture(std::make_unique<X11Screen>(server.display()));
  const Reply r = capture.capture_to_base64({0, 0, 10, 10});
  EXPECT_EQ(r.error().rfind("Failed to capture image: the X server cannot share memory with us", 0), 0u) << r.error();
}

TEST(X11Capture, ADisplayThatCannotBeOpenedIsAMonitorListFailure) {
  WholeMonitorCapture capture(std::make_unique<X11Screen>("unix:59999"));
  const Reply r = capture.capture_to_base64({0, 0, 10, 10});
  EXPECT_EQ(r.error(), "Failed to get monitors: cannot open X display \"unix:59999\"");
}

}  // namespace
}  // namespace zorvek::capture
