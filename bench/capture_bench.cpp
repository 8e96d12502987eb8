// Whole-monitor screenshot to base64 PNG at 3840×2160: our parallel writer against libpng's
// defaults, both measured in this run on the same frames, with libpng at the old fast settings
// (level 1, the SUB filter, one core) beside them. Prints the median and range of each, the
// speed ratio and the size ratio.
// With $DISPLAY set it also measures the real X11 grab of whatever that display shows.
#include "capture/whole_monitor_capture.h"
#include "platform/x11/x11_screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using zorvek::capture::PngEncoder;
using zorvek::capture::WholeMonitorCapture;
using zorvek::platform::BgrxView;
using zorvek::platform::MonitorBounds;
using zorvek::platform::png::PngSettings;

// Every frame, monitor bound and grab view uses this size, so each Frame holds 3840 × 2160 × 4 =
// 33,177,600 bytes.
constexpr std::uint32_t kW = 3840, kH = 2160;

// Pixels are stored as four bytes each (blue, green, red, then a zero byte), with rows 3840 × 4 =
// 15,360 bytes apart.
struct Frame {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t{kW} * kH * 4);
  // The colour 0x112233 is stored as 0x33, 0x22, 0x11, 0. The caller must keep x below kW and y
  // below kH, because set checks neither.
  void set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb) {
    std::uint8_t* p = px.data() + (std::size_t{y} * kW + x) * 4;
    p[0] = rgb & 0xff;
    p[1] = (rgb >> 8) & 0xff;
    p[2] = (rgb >> 16) & 0xff;
    p[3] = 0;
  }
  // The rectangle is clipped at the right and bottom edges, so fill(0, 48, 420, kH - 48, …) paints
  // rows 48 through 2159 and nothing past them.
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint32_t rgb) {
    for (std::uint32_t y = y0; y < std::min(y0 + h, kH); ++y)
      for (std::uint32_t x = x0; x < std::min(x0 + w, kW); ++x) set(x, y, rgb);
  }
};

// A desktop: flat panels, a title-bar gradient, lines of small glyph-like marks, a few icons.
Frame ui_frame() {
  Frame f;
  // The fixed seed makes every run build the same desktop, so every encoder sees identical pixels.
  std::mt19937 rng(7);
  f.fill(0, 0, kW, kH, 0xf3f4f6);
  for (std::uint32_t x = 0; x < kW; ++x)
    for (std::uint32_t y = 0; y < 48; ++y) f.set(x, y, 0x202840 + (x * 40 / kW) * 0x010101);
  f.fill(0, 48, 420, kH - 48, 0x1f2937);
  f.fill(460, 90, 1700, 1900, 0xffffff);
  f.fill(2200, 90, 1580, 900, 0xe5e7eb);
  // A font of 64 glyphs, 7×11 with anti-aliased greys, set in lines of words.
  std::vector<std::array<std::uint32_t, 77>> font(64);
  for (auto& glyph : font)
    for (auto& v : glyph) {
      // r lies in 0..7, so five eighths of each glyph's pixels are white and each of the three
      // greys takes one eighth.
      const auto r = rng() % 8;
      v = r < 5 ? 0xffffff : r < 6 ? 0x111827 : r < 7 ? 0x888a90 : 0xc8cacd;
    }
  for (std::uint32_t line = 0; line < 110; ++line) {
    const std::uint32_t y0 = 120 + line * 17;
    for (std::uint32_t x0 = 500; x0 < 500 + 1500 * (line % 7 + 3) / 9; x0 += 8) {
      const auto k = rng() % 64;
      // The first 10 of the 64 glyphs are never drawn, because those values of k leave a blank
      // cell instead.
      if (k < 10) continue;  // a space between words
      for (std::uint32_t y = 0; y < 11; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) f.set(x0 + x, y0 + y, font[k][y * 7 + x]);
    }
  }
  for (std::uint32_t i = 0; i < 24; ++i) f.fill(40, 80 + i * 80, 48, 48, 0x3b82f6 + i * 0x0a0300);
  return f;
}

// A photograph: smooth colour gradients with sensor noise in every pixel.
Frame photo_frame() {
  Frame f;
  std::mt19937 rng(11);
  // Each channel draws its own noise sample with a standard deviation of 6. The helper ch clamps
  // the result to 0..255 before truncating it.
  std::normal_distribution<double> noise(0.0, 6.0);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      auto ch = [&](double base) {
        const double v = base + noise(rng);
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      const double u = double(x) / kW, v = double(y) / kH;
      // Green falls from 190 at the top to 90 at the bottom, and blue rises from 120 at the left
      // to 200 at the right. Red grows with u × v, from 60 up toward 210 at the bottom-right
      // corner.
      f.set(x, y, ch(60 + 150 * u * v) << 16 | ch(90 + 100 * (1 - v)) << 8 | ch(120 + 80 * u));
    }
  return f;
}

// Hands out a prepared frame as if the server had just sent it.
class FrameScreen : public zorvek::platform::ScreenSource {
 public:
  // Only a reference is kept, so the Frame must outlive this screen. main keeps both frames alive
  // until the benchmarks have run.
  explicit FrameScreen(const Frame& f) : frame_(f) {}
  std::vector<MonitorBounds> monitors() override { return {{0, 0, kW, kH, true}}; }
  // The requested bounds are ignored. Each grab points straight at the frame's pixels, with a
  // stride of kW × 4 bytes.
  BgrxView grab(const MonitorBounds&) override { return {frame_.px.data(), kW, kH, std::size_t{kW} * 4}; }

 private:
  const Frame& frame_;
};

void run(benchmark::State& state, WholeMonitorCapture& capture) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // With Iterations(1), each repetition runs exactly one capture.
    const auto reply = capture.capture_to_base64({1500, 54, 600, 60});
    if (!reply.ok()) {
      // A failed capture ends the benchmark before base64_bytes is set, so the reporter then
      // records no size for it.
      state.SkipWithError(reply.error().c_str());
      return;
    }
    // The reply's value must be a JSON string, since get_ref throws otherwise. Only the last
    // iteration's length is kept.
    bytes = reply.value().get_ref<const std::string&>().size();
  }
  state.counters["base64_bytes"] = static_cast<double>(bytes);
}

// libpng through the same row conversion, one row buffer, one core.
PngEncoder libpng(PngSettings settings) {
  return [settings](std::uint32_t w, std::uint32_t h, const zorvek::platform::png::RowFiller& rows,
                    std::vector<std::uint8_t>& out) {
    // One row buffer is shared by all rows. Each call fills row y into it and returns its address,
    // so write_png must use a row before asking for the next one.
    std::vector<std::uint8_t> row(std::size_t{w} * 4);
    zorvek::platform::png::write_png(
        w, h, [&](std::uint32_t y) { return rows(y, row.data()), static_cast<const std::uint8_t*>(row.data()); },
        settings, out);
  };
}

// These names become the last part of each benchmark name. Finalize matches on "/ours" and
// "/libpng_default", so renaming either breaks the summary.
const std::pair<const char*, PngEncoder> kEncoders[] = {
    {"ours", {}},
    {"libpng_level1_sub_one_core", libpng(PngSettings::fast())},
    {"libpng_default", libpng(PngSettings::library_default())},
};

// The library calls these on each benchmark's seven repetition times to produce the "min" and
// "max" aggregates.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double most(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void register_frame(const std::string& content, const Frame& frame) {
  for (const auto& [name, encoder] : kEncoders) {
    // A shared_ptr lets the registered lambda keep the capture alive after this function returns.
    auto capture = std::make_shared<WholeMonitorCapture>(std::make_unique<FrameScreen>(frame), encoder);
    // Seven single-capture repetitions feed the median and range that Finalize prints.
    // ReportAggregatesOnly hands the reporter only the aggregate rows.
    benchmark::RegisterBenchmark(("capture_4k/" + content + "/" + name).c_str(),
                                 [capture](benchmark::State& s) { run(s, *capture); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(7)
        ->ComputeStatistics("min", least)
        ->ComputeStatistics("max", most)
        ->ReportAggregatesOnly(true);
  }
}

void register_x11() {
  // Without $DISPLAY there is nothing to grab, so no X11 benchmarks are registered.
  if (!std::getenv("DISPLAY")) return;
  for (const auto& [name, encoder] : kEncoders) {
    auto capture = std::make_shared<WholeMonitorCapture>(std::make_unique<zorvek::platform::x11::X11Screen>(), encoder);
    benchmark::RegisterBenchmark((std::string("capture_x11_display/") + name).c_str(),
                                 [capture](benchmark::State& s) { run(s, *capture); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
  }
}

// Collects the medians so the run ends with one ratio per content.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const auto& name = r.run_name.function_name;
      // Medians and sizes are keyed by the registered name, for example "capture_4k/ui/ours".
      if (r.aggregate_name == "median") {
        medians_[name] = r.GetAdjustedRealTime();
        const auto bytes = r.counters.find("base64_bytes");
        if (bytes != r.counters.end()) sizes_[name] = bytes->second;
      } else if (r.aggregate_name == "min") {
        least_[name] = r.GetAdjustedRealTime();
      } else if (r.aggregate_name == "max") {
        most_[name] = r.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : medians_) {
      const auto slash = name.rfind("/ours");
      if (slash == std::string::npos) continue;
      const auto base = name.substr(0, slash);
      const auto ref = base + "/libpng_default";
      // Checking ours <= 0 keeps the speed ratio from dividing by zero. For example, ours at 40 ms
      // against libpng_default at 200 ms prints "5.0x faster".
      if (!medians_.count(ref) || ours <= 0) continue;
      std::printf(
          "%s: ours %.1f ms (%.1f-%.1f), libpng default %.1f ms (%.1f-%.1f): %.1fx faster;"
          " base64 %.0f KiB against %.0f KiB: %.3f of its size (old fast settings: %.0f KiB)\n",
          base.c_str(), ours, least_[name], most_[name], medians_[ref], least_[ref], most_[ref], medians_[ref] / ours,
          sizes_[name] / 1024, sizes_[ref] / 1024, sizes_[name] / sizes_[ref],
          sizes_[base + "/libpng_level1_sub_one_core"] / 1024);
    }
  }

 private:
  std::map<std::string, double> medians_, least_, most_;
  std::map<std::string, double> sizes_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both frames are built before registration and outside any timing. They stay alive through
  // RunSpecifiedBenchmarks because each FrameScreen refers to them.
  const Frame ui = ui_frame();
  const Frame photo = photo_frame();
  register_frame("ui", ui);
  register_frame("photo", photo);
  register_x11();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
