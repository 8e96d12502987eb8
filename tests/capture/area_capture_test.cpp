/*
 * Tests the area capture in two layers: first the pure arithmetic (clamping a selection to a
 * picture, sizing a selection window in logical pixels, halving a preview), then the whole
 * AreaCapture driven through a PatternScreen and FakeWindows owned by the fixture. A capture runs
 * start, which grabs every monitor and opens one overlay window each, and then
 * capture_selected_area or cancel ends it. Results are read back as base64 PNG replies and as
 * events recorded from the EventBus. Because each pixel encodes its position and monitor, a wrong
 * crop or a wrong monitor shows in the decoded values, and several tests call in from extra
 * threads to check the capture's state under races.
 */
#include "capture/area_capture.h"
#include "capture/area_geometry.h"
#include "capture/preview.h"
#include "capture/png_read.h"
#include "lib/base64.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zorvek::capture {
namespace {

using platform::BgrxView;
using platform::MonitorBounds;

// ---------------------------------------------------------------------------------------------
// The arithmetic.

struct ClampCase {
  SelectionCoords in;
  std::uint32_t width, height;
  std::optional<SelectionCoords> out;
};

// Each case checks clamp_selection against a picture size. A selection running past an edge is
// shortened to it: 3000 + 100 on a 3024-wide picture keeps 24. One starting past the edge is moved
// to the last column or row with a size of 1. Sums near 2^32 must not wrap, and a zero width or
// height, or a zero-sized picture, yields nullopt.
TEST(AreaGeometry, SelectionsAreCutAtThePictureEdges) {
  const std::vector<ClampCase> cases = {
      {{10, 20, 30, 40}, 3024, 1964, SelectionCoords{10, 20, 30, 40}},
      {{3000, 0, 100, 10}, 3024, 1964, SelectionCoords{3000, 0, 24, 10}},  // past the right edge
      {{5000, 0, 100, 10}, 3024, 1964, SelectionCoords{3023, 0, 1, 10}},   // starts past it
      {{0, 1900, 10, 500}, 3024, 1964, SelectionCoords{0, 1900, 10, 64}},  // past the bottom
      {{0, 9000, 10, 500}, 3024, 1964, SelectionCoords{0, 1963, 10, 1}},
      {{0, 0, 4294967295u, 4294967295u}, 8, 6, SelectionCoords{0, 0, 8, 6}},  // no overflow
      {{4294967295u, 4294967295u, 4294967295u, 1}, 8, 6, SelectionCoords{7, 5, 1, 1}},
      {{10, 10, 0, 40}, 3024, 1964, std::nullopt},
      {{10, 10, 40, 0}, 3024, 1964, std::nullopt},
      {{0, 0, 1, 1}, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = clamp_selection(c.in, c.width, c.height);
    // Presence is compared first, so a mismatch never dereferences an empty optional below.
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in.x << "," << c.in.y;
    if (!got) continue;
    EXPECT_EQ(std::vector<std::uint32_t>({got->x, got->y, got->width, got->height}),
              std::vector<std::uint32_t>({c.out->x, c.out->y, c.out->width, c.out->height}))
        << "from " << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
  }
}

// selection_window_rect divides the size by the scale of the shell entry it uses: 2560 × 1440 at
// scale 2 gives 1280 × 720, while the right monitor at scale 1 keeps 1920 × 1080.
TEST(AreaGeometry, SelectionWindowsCoverTheirMonitorInLogicalPixels) {
  const MonitorBounds left{0, 0, 2560, 1440, true}, right{2560, 0, 1920, 1080, false};
  const std::vector<ShellMonitor> scaled = {{{0, 0, 2560, 1440}, 2}, {{2560, 0, 1920, 1080}, 1}};
  // The shell lists them the other way round: matched by bounds, not by position in the list.
  const std::vector<ShellMonitor> swapped = {scaled[1], scaled[0]};
  // One entry whose bounds match neither monitor, at scale 2: its own 1280 × 800 gives 640 × 400
  // for index 0, so the entry's bounds are used, not the captured ones.
  const std::vector<ShellMonitor> other = {{{0, 0, 1280, 800}, 2}};
  struct Case {
    MonitorBounds captured;
    std::size_t index;
    std::vector<ShellMonitor> layout;
    LogicalRect expected;
  };
  // The last case puts a monitor left of and above the origin with an empty layout, so negative
  // coordinates come back unchanged.
  const std::vector<Case> cases = {
      {left, 0, scaled, {0, 0, 1280, 720}},
      {right, 1, scaled, {2560, 0, 1920, 1080}},
      {left, 0, swapped, {0, 0, 1280, 720}},
      {right, 1, swapped, {2560, 0, 1920, 1080}},
      {left, 0, other, {0, 0, 640, 400}},        // no bounds match: the entry at the same index
      {right, 1, other, {2560, 0, 1920, 1080}},  // no entry at all: the captured bounds
      {{-1920, -200, 1920, 1080, false}, 0, {}, {-1920, -200, 1920, 1080}},
  };
  for (const auto& c : cases) {
    const LogicalRect r = selection_window_rect(c.captured, c.index, c.layout);
    EXPECT_EQ(std::vector<std::int64_t>({r.x, r.y, r.width, r.height}),
              std::vector<std::int64_t>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
        << "monitor at " << c.captured.x << " index " << c.index;
  }
}

// An odd size rounds up, so 3 × 3 gives 2 × 2. Output (0,0) averages four pixels; for blue that is
// (0+4+8+0)/4 = 3. The right column averages a pixel with the one below it: (200+10)/2 = 105,
// (100+20)/2 = 60, (50+30)/2 = 40. The fourth byte of every output pixel is 0, whatever the input
// held (9 here).
TEST(Preview, HalfTheSizeEachPixelTheMeanOfItsTwoByTwo) {
  // 3 × 3: the last column and row stand for themselves.
  const std::vector<std::uint8_t> rows = {
      0, 0, 0, 9, 4, 8, 12, 9, 200, 100, 50,  9,  //
      8, 4, 0, 9, 0, 0, 0,  9, 10,  20,  30,  9,  //
      1, 2, 3, 9, 5, 6, 7,  9, 255, 255, 255, 9,
  };
  // Rows are packed: 3 pixels × 4 bytes = 12 bytes a row, the 12 values on each line above.
  const MonitorImage picture{3, 3, std::make_shared<std::vector<std::uint8_t>>(rows)};
  const MonitorImage half = half_size(picture);
  ASSERT_EQ(std::vector<std::uint32_t>({half.width, half.height}), std::vector<std::uint32_t>({2, 2}));
  ASSERT_TRUE(half.bgrx);
  EXPECT_EQ(*half.bgrx, (std::vector<std::uint8_t>{3, 3, 3, 0, /* each (0+4+8+0+2)/4 */ 105, 60, 40, 0,  //
                                                   3, 4, 5, 0, /* row 2 with itself */ 255, 255, 255, 0}));
  // A 1 × 1 picture stays 1 × 1 with its pixel unchanged; byte 2, the red byte in BGRX order, is
  // still 9.
  EXPECT_EQ(
      half_size({1, 1, std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 8, 9, 0})}).bgrx->at(2),
      9);
  // A default MonitorImage has no pixel buffer, and halving it gives none either.
  EXPECT_FALSE(half_size({}).bgrx);
}

// ---------------------------------------------------------------------------------------------
// The capture, over a screen and windows of the test's own.

// Pixels made from their position and their monitor, so a crop shows where it came from.
class PatternScreen : public platform::ScreenSource {
 public:
  // Two monitors side by side; only the second, at x 64 and 40 × 30, is primary.
  std::vector<MonitorBounds> list = {{0, 0, 64, 48, false}, {64, 0, 40, 30, true}};
  std::function<void(std::size_t)> on_grab;  // may throw ScreenError
  std::vector<MonitorBounds> monitors() override { return list; }
  // Each grab first calls on_grab with the index of the listed monitor sharing m's x, so a test
  // can fail or interrupt one chosen grab. It then draws into the shared pixels buffer and returns
  // a view into it, which the next grab overwrites.
  BgrxView grab(const MonitorBounds& m) override {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].x == m.x && on_grab) on_grab(i);
    // Rows carry 12 bytes of padding past width × 4, so a reader that ignored the stride would
    // pick the wrong pixels.
    const std::size_t stride = std::size_t{m.width} * 4 + 12;
    pixels.assign(stride * m.height, 0);
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x) {
        std::uint8_t* p = pixels.data() + y * stride + x * 4;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        // Red holds the monitor's x plus 1 (65 for the monitor at 64). The fourth byte 0x55 stays
        // in the overlay's picture but must come out as 0xff in the PNG, per pattern below.
        p[2] = static_cast<std::uint8_t>(m.x + 1);
        p[3] = 0x55;
      }
    return {pixels.data(), m.width, m.height, stride};
  }
  std::vector<std::uint8_t> pixels;
};

// The same pixel as DecodedPng::pixel reads it from the PNG, as 0xRRGGBBAA: red from the monitor,
// green y, blue x, alpha 0xff. Each field is masked to 8 bits, as the uint8 casts in grab
// truncate.
std::uint32_t pattern(std::uint32_t monitor_x, std::uint32_t x, std::uint32_t y) {
  return ((monitor_x + 1) & 0xff) << 24 | (y & 0xff) << 16 | (x & 0xff) << 8 | 0xff;
}

// Windows as the shell keeps them: labels that must be unique, one UI thread (a lock here).
class FakeWindows : public SelectionWindows {
 public:
  // Recursive, so a function run by on_ui can call labels or on_ui again on the same thread
  // without deadlocking.
  std::recursive_mutex ui;
  std::map<std::string, LogicalRect> open_windows;
  std::map<std::string, MonitorImage> pictures;  // what each window was given to show
  // Labels of the windows opened as primary, in the order they opened.
  std::vector<std::string> focused;
  // When false, has_main reports no main window, and the cancel test expects no capture-closed
  // event then.
  bool main_exists = true;
  std::vector<ShellMonitor> shell_layout;
  // Runs before each open. A returned message makes that open fail with it, and a test can also
  // use it to start work on another thread mid-capture.
  std::function<std::optional<std::string>(std::size_t)> on_open;

  void on_ui(const std::function<void()>& fn) override {
    std::lock_guard lock(ui);
    fn();
  }
  std::vector<ShellMonitor> layout() override { return shell_layout; }
  // The picture is recorded before on_open can refuse, so a failed open still leaves its picture
  // in pictures. A second open of an existing label fails with a message, so two captures opening
  // windows at once would surface as an error.
  std::optional<std::string> open(std::size_t index, const LogicalRect& rect, bool primary,
                                  const MonitorImage& picture) override {
    pictures[kSelectionLabelPrefix + std::to_string(index)] = picture;
    if (on_open)
      if (auto error = on_open(index)) return error;
    const std::string label = kSelectionLabelPrefix + std::to_string(index);
    if (open_windows.count(label)) return "a window with label `" + label + "` already exists";
    open_windows[label] = rect;
    if (primary) focused.push_back(label);
    return std::nullopt;
  }
  // Closes every window at once; pictures keeps what the windows were given.
  void close_all() override { open_windows.clear(); }
  bool has_main() override { return main_exists; }
  std::set<std::string> labels() {
    std::lock_guard lock(ui);
    std::set<std::string> out;
    for (const auto& [label, rect] : open_windows) out.insert(label);
    return out;
  }
};

class AreaCaptureTest : public ::testing::Test {
 protected:
  // The screen is moved into AreaCapture, and screen keeps a raw pointer to it that stays valid as
  // long as capture lives. Both shell monitors are at scale 1, so each window rectangle equals its
  // monitor's bounds. The listeners record events under mutex, because some tests select from
  // threads of their own.
  AreaCaptureTest() {
    auto s = std::make_unique<PatternScreen>();
    screen = s.get();
    capture = std::make_unique<AreaCapture>(std::move(s), windows, events);
    windows.shell_layout = {{{0, 0, 64, 48}, 1}, {{64, 0, 40, 30}, 1}};
    events.listen("captured-selection", [this](const Json& p) {
      std::lock_guard lock(mutex);
      // The payload is the same base64 PNG string the reply carries, as the first capture test
      // checks.
      sent.push_back("captured-selection:" + p.get<std::string>());
    });
    events.listen("capture-closed", [this](const Json& p) {
      std::lock_guard lock(mutex);
      // A null payload is recorded as the bare name, so a test can tell it from one that carried
      // data.
      sent.push_back(p.is_null() ? "capture-closed" : "capture-closed with a payload");
    });
  }
  // Returns a copy taken under the lock, so a caller can iterate it while other threads still add
  // events.
  std::vector<std::string> events_sent() {
    std::lock_guard lock(mutex);
    return sent;
  }

  // Declared before capture, so they are built first and destroyed after it, outliving the capture
  // that refers to them.
  EventBus events;
  FakeWindows windows;
  PatternScreen* screen = nullptr;
  std::unique_ptr<AreaCapture> capture;
  std::mutex mutex;
  std::vector<std::string> sent;
};

// Each check records a failure and goes on. An unreadable PNG gives an empty DecodedPng of width
// and height 0, so the caller's size assertions fail instead of reading pixels that are not there.
testing::DecodedPng decode(const Reply& r) {
  EXPECT_TRUE(r.ok()) << r.error();
  const auto bytes = base64::decode(r.value().get<std::string>());
  EXPECT_TRUE(bytes.has_value());
  auto png = testing::read_png(*bytes);
  EXPECT_TRUE(png.has_value());
  return png ? *png : testing::DecodedPng{};
}

// The full path. start opens overlay-0 and overlay-1 and focuses only the primary monitor's
// window, and overlay-1 is shown its monitor repacked to 40 × 4 bytes a row. A selection on
// monitor 1 then becomes a 20 × 10 PNG, is announced, closes the windows and clears both pictures.
TEST_F(AreaCaptureTest, ASelectionIsCutFromItsMonitorsPictureAndEndsTheCapture) {
  ASSERT_TRUE(capture->start().ok());
  EXPECT_TRUE(capture->active());
  EXPECT_EQ(windows.labels(), (std::set<std::string>{"capture-overlay-0", "capture-overlay-1"}));
  EXPECT_EQ(windows.focused, std::vector<std::string>{"capture-overlay-1"});  // the primary monitor's
  EXPECT_EQ(windows.open_windows["capture-overlay-1"].x, 64);
  // Each window shows its own monitor as grabbed, rows packed.
  const MonitorImage& shown = windows.pictures["capture-overlay-1"];
  ASSERT_EQ(std::vector<std::uint32_t>({shown.width, shown.height}), std::vector<std::uint32_t>({40, 30}));
  ASSERT_TRUE(shown.bgrx);
  ASSERT_EQ(shown.bgrx->size(), 40u * 30 * 4);
  // Offset (2 × 40 + 3) × 4 = 332 is pixel (3, 2) only in packed rows; with the grab's 12-byte
  // padding it would land on a different pixel.
  EXPECT_EQ(std::vector<std::uint8_t>(shown.bgrx->begin() + (2 * 40 + 3) * 4, shown.bgrx->begin() + (2 * 40 + 4) * 4),
            std::vector<std::uint8_t>({3, 2, 65, 0x55}));

  const Reply r = capture->capture_selected_area({5, 7, 20, 10}, 1);
  const auto png = decode(r);
  ASSERT_EQ(png.width, 20u);
  ASSERT_EQ(png.height, 10u);
  EXPECT_TRUE(png.rgba8);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) ASSERT_EQ(png.pixel(x, y), pattern(64, 5 + x, 7 + y)) << x << "," << y;
  EXPECT_EQ(events_sent(), std::vector<std::string>{"captured-selection:" + r.value().get<std::string>()});
  EXPECT_TRUE(windows.labels().empty());
  EXPECT_FALSE(capture->active());
  // The other monitor's picture went with the capture.
  EXPECT_EQ(capture->capture_selected_area({0, 0, 5, 5}, 0).error(), "No captured image found for monitor 0");
}

// Monitor 0 is 64 × 48, so a 100 × 100 selection at (60, 40) keeps 64 − 60 = 4 columns and 48 − 40
// = 8 rows, and its last pixel is the monitor's corner (63, 47).
TEST_F(AreaCaptureTest, ASelectionPastTheEdgeIsCutThere) {
  ASSERT_TRUE(capture->start().ok());
  const auto png = decode(capture->capture_selected_area({60, 40, 100, 100}, 0));
  EXPECT_EQ(png.width, 4u);
  EXPECT_EQ(png.height, 8u);
  EXPECT_EQ(png.pixel(3, 7), pattern(0, 63, 47));
}

// A refused selection ends the capture's active mark (so a later start has nothing to cancel and
// announces no "capture-closed"), while its windows and picture stay for another try.
TEST_F(AreaCaptureTest, ARefusedSelectionEndsTheMarkButLeavesTheWindowsAndThePictureForAnotherTry) {
  // One refusal of each kind: a zero width, and a monitor index with no picture. The successful
  // selection after each refusal shows the windows and picture survived, and it ends that capture
  // before the next start.
  const std::pair<SelectionCoords, std::uint32_t> refused[] = {{{1, 1, 0, 5}, 0}, {{1, 1, 5, 5}, 7}};
  for (const auto& [coords, monitor] : refused) {
    ASSERT_TRUE(capture->start().ok());
    EXPECT_FALSE(capture->capture_selected_area(coords, monitor).ok());
    EXPECT_FALSE(capture->active());
    EXPECT_EQ(windows.labels().size(), 2u);
    EXPECT_EQ(decode(capture->capture_selected_area({1, 1, 5, 5}, 0)).width, 5u);
  }
  ASSERT_TRUE(capture->start().ok());
  EXPECT_EQ(capture->capture_selected_area({1, 1, 0, 5}, 0).error(), "Invalid selection dimensions");
  EXPECT_EQ(capture->capture_selected_area({1, 1, 5, 5}, 7).error(), "No captured image found for monitor 7");
  ASSERT_TRUE(capture->start().ok());
  // The successful selections sent captured-selection events, but no start found a capture active,
  // so none sent capture-closed.
  for (const auto& sent : events_sent()) EXPECT_NE(sent, "capture-closed");
  EXPECT_EQ(windows.labels().size(), 2u);
  EXPECT_TRUE(capture->active());
}

// cancel replies ok with a null value and sends capture-closed once. The pictures go with it, so a
// later selection finds none.
TEST_F(AreaCaptureTest, CancellingClosesTheWindowsAndDropsThePictures) {
  ASSERT_TRUE(capture->start().ok());
  const Reply r = capture->cancel();
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.value().is_null());
  EXPECT_TRUE(windows.labels().empty());
  EXPECT_FALSE(capture->active());
  EXPECT_EQ(events_sent(), std::vector<std::string>{"capture-closed"});
  EXPECT_EQ(capture->capture_selected_area({0, 0, 5, 5}, 1).error(), "No captured image found for monitor 1");

  // Without a capture it still answers, and without the bar's window nobody is told.
  EXPECT_TRUE(capture->cancel().ok());
  windows.main_exists = false;
  EXPECT_TRUE(capture->cancel().ok());
  // One event from the real cancel and one from the idle cancel; the third cancel, with no main
  // window, added none.
  EXPECT_EQ(events_sent(), (std::vector<std::string>{"capture-closed", "capture-closed"}));
}

// The second start finds a capture active and cancels it, giving one capture-closed. It then grabs
// from the monitor list as it is now: one 30 × 20 monitor, so only overlay-0 exists and a 100 ×
// 100 selection is cut to 30.
TEST_F(AreaCaptureTest, AStartDuringACaptureCancelsItAndOpensFreshWindows) {
  ASSERT_TRUE(capture->start().ok());
  screen->list = {{0, 0, 30, 20, true}};
  windows.shell_layout = {{{0, 0, 30, 20}, 1}};
  ASSERT_TRUE(capture->start().ok());
  EXPECT_EQ(events_sent(), std::vector<std::string>{"capture-closed"});
  EXPECT_EQ(windows.labels(), std::set<std::string>{"capture-overlay-0"});
  EXPECT_EQ(windows.open_windows["capture-overlay-0"].width, 30);
  EXPECT_EQ(decode(capture->capture_selected_area({0, 0, 100, 100}, 0)).width, 30u);
}

// Grabs happen before any window opens: a failure on monitor 1 leaves no window at all, and the
// error names the monitor and carries the ScreenError's message.
TEST_F(AreaCaptureTest, AFailedGrabOrWindowEndsTheCapture) {
  screen->on_grab = [](std::size_t i) {
    if (i == 1) throw platform::ScreenError("the monitor lies outside the screen");
  };
  EXPECT_EQ(capture->start().error(), "Failed to capture monitor 1: the monitor lies outside the screen");
  EXPECT_FALSE(capture->active());
  EXPECT_TRUE(windows.labels().empty());

  // Grabs succeed again, and now the open of window 1 refuses, after window 0 has already opened.
  screen->on_grab = nullptr;
  windows.on_open = [](std::size_t i) -> std::optional<std::string> {
    if (i == 1) return "no visual";
    return std::nullopt;
  };
  EXPECT_EQ(capture->start().error(), "Failed to create overlay window 1: no visual");
  EXPECT_FALSE(capture->active());
  // What was opened stays usable.
  EXPECT_EQ(windows.labels(), std::set<std::string>{"capture-overlay-0"});
  EXPECT_EQ(decode(capture->capture_selected_area({0, 0, 3, 3}, 0)).width, 3u);
}

// cancel runs on another thread and is joined inside the grab of monitor 1, so it completes while
// start is still running. start still replies ok, but must open no window, leave the capture
// inactive and keep no picture.
TEST_F(AreaCaptureTest, ACancelDuringTheGrabsLeavesNoWindowAndNoFlag) {
  screen->on_grab = [this](std::size_t i) {
    if (i == 1) std::thread([this] { capture->cancel(); }).join();
  };
  const Reply r = capture->start();
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(windows.labels().empty());
  EXPECT_FALSE(capture->active());
  EXPECT_EQ(capture->capture_selected_area({0, 0, 5, 5}, 0).error(), "No captured image found for monitor 0");
}

// Two starts racing (a second one arriving while the first still opens its windows, in every
// order the threads happen to take) always end with exactly one capture's windows open and the
// capture active, and its selection works.
TEST_F(AreaCaptureTest, RacingStartsLeaveExactlyOneSetOfWindows) {
  // Forty rounds give the threads different interleavings. The second start is launched from
  // inside the first start's open of window 0, and only once a round: the joinable check stops the
  // second start's own open of window 0 from launching a third. Each round ends with a selection,
  // which closes the windows so the next round starts with none.
  for (int round = 0; round < 40; ++round) {
    std::thread second;
    windows.on_open = [&](std::size_t i) -> std::optional<std::string> {
      if (i == 0 && !second.joinable()) second = std::thread([&] { EXPECT_TRUE(capture->start().ok()); });
      return std::nullopt;
    };
    EXPECT_TRUE(capture->start().ok());
    second.join();
    windows.on_open = nullptr;
    // Exactly these two labels, so neither start left a duplicate or a half-opened set behind.
    ASSERT_EQ(windows.labels(), (std::set<std::string>{"capture-overlay-0", "capture-overlay-1"})) << round;
    ASSERT_TRUE(capture->active()) << round;
    ASSERT_EQ(decode(capture->capture_selected_area({0, 0, 4, 4}, 1)).width, 4u) << round;
    ASSERT_TRUE(windows.labels().empty());
  }
}

// Selections sent from both monitors at once: one of them ends the capture, the other does not
// send a second result.
TEST_F(AreaCaptureTest, OnlyOneSelectionEndsACapture) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(capture->start().ok());
    // The later one finds the pictures gone, or finds its capture over and sends nothing.
    const auto select = [&](std::uint32_t monitor) {
      // Either thread may succeed; only a failure must be the missing-picture one.
      const Reply r = capture->capture_selected_area({0, 0, 4, 4}, monitor);
      if (!r.ok()) {
        EXPECT_EQ(r.error(), "No captured image found for monitor " + std::to_string(monitor));
      }
    };
    std::thread a(select, 0);
    std::thread b(select, 1);
    a.join();
    b.join();
  }
  const auto sent_events = events_sent();
  // Exactly one event a round: a second result, or a capture-closed from the next start, would
  // push the count past 20.
  EXPECT_EQ(sent_events.size(), 20u);
  EXPECT_TRUE(windows.labels().empty());
  EXPECT_FALSE(capture->active());
}

}  // namespace
}  // namespace zorvek::capture
