#include "capture/pixel_convert.h"
#include "capture/png_read.h"
#include "platform/png/png_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace zorvek {
namespace {

using platform::png::PngError;
using platform::png::PngSettings;
using platform::png::write_png;

TEST(PixelConvert, SwapsRedAndBlueAndMakesEveryPixelOpaque) {
  const std::array<std::uint8_t, 16> bgrx = {0x01, 0x02, 0x03, 0x00, 0xff, 0x00, 0x80, 0x7f,
                                             0x10, 0x20, 0x30, 0xff, 0x00, 0x00, 0x00, 0x00};
  const std::array<std::uint8_t, 16> rgba = {0x03, 0x02, 0x01, 0xff, 0x80, 0x00, 0xff, 0xff,
                                             0x30, 0x20, 0x10, 0xff, 0x00, 0x00, 0x00, 0xff};
  std::array<std::uint8_t, 20> out;
  out.fill(0xaa);
  capture::bgrx_to_rgba_row(bgrx.data(), out.data(), 4);
  EXPECT_EQ(0, std::memcmp(out.data(), rgba.data(), rgba.size()));
  EXPECT_EQ(out[16], 0xaa) << "wrote past the row";
}

// A pattern where every pixel differs from its neighbours in all channels, so a shifted row,
// a swapped channel or a lost alpha shows.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3 + (x >> 4));
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(255 - ((x + y) & 0x3f));
    }
  return px;
}

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h,
                                 const PngSettings& settings) {
  std::vector<std::uint8_t> out;
  write_png(w, h, [&](std::uint32_t y) { return px.data() + std::size_t{y} * w * 4; }, settings, out);
  return out;
}

TEST(PngWriter, A4kImageDecodesToTheSamePixelsWithEitherSettings) {
  constexpr std::uint32_t w = 3840, h = 2160;
  const auto px = pattern(w, h);
  for (const auto& settings : {PngSettings::fast(), PngSettings::library_default()}) {
    const auto decoded = testing::read_png(encode(px, w, h, settings));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    EXPECT_TRUE(decoded->rgba8);
    EXPECT_TRUE(decoded->rgba == px) << "level " << settings.compression_level;
  }
}

TEST(PngWriter, AReusedBufferHoldsOnlyTheNewFile) {
  std::vector<std::uint8_t> out;
  const auto big = pattern(300, 200);
  const auto small = pattern(3, 2);
  write_png(300, 200, [&](std::uint32_t y) { return big.data() + y * 300 * 4; }, PngSettings::fast(), out);
  write_png(3, 2, [&](std::uint32_t y) { return small.data() + y * 3 * 4; }, PngSettings::fast(), out);
  const auto decoded = testing::read_png(out);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_TRUE(decoded->rgba == small);
}

TEST(PngWriter, RefusesSizesAPngCannotHold) {
  const std::uint8_t row[16] = {};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 10}, {10, 0}, {0x80000000u, 1}};
  for (auto [w, h] : sizes) {
    std::vector<std::uint8_t> out;
    EXPECT_THROW(write_png(w, h, [&](std::uint32_t) { return row; }, PngSettings::fast(), out), PngError)
        << w << "x" << h;
  }
}

}  // namespace
}  // namespace zorvek
