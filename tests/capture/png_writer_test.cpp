/*
 * Tests the PNG writers against libpng's reader: the BGRX to RGBA row conversion, the single-pass
 * write_png with either set of PngSettings, and ParallelPngWriter, which fills its own row buffer
 * through a callback. Most writes are decoded again and compared pixel for pixel, over synthetic,
 * drawn and photo-like images, with thread counts and buffer reuse varied. Two tests bound the
 * file size against one pass and against libpng's defaults, and both writers must throw PngError
 * on sizes a PNG cannot hold.
 */
#include "capture/pixel_convert.h"
#include "capture/png_read.h"
#include "platform/png/parallel_png.h"
#include "platform/png/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace zorvek {
namespace {

using platform::png::ParallelPngWriter;
using platform::png::PngError;
using platform::png::PngSettings;
using platform::png::write_png;

// Four pixels, 16 bytes, go into a 20-byte buffer prefilled with 0xaa. Bytes 0 to 15 must be the
// swapped, opaque pixels and byte 16 must be untouched, so exactly width × 4 bytes are written.
// The input's fourth bytes (00, 7f, ff, 00) all become 0xff.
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
  // Alpha runs from 255 down to 192 with (x + y) mod 64, so the writer must store alpha as given
  // and not force it opaque.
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

// Hands write_png a pointer to each packed row; the size_t cast keeps y × w × 4 from overflowing
// 32 bits on large images.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h,
                                 const PngSettings& settings) {
  std::vector<std::uint8_t> out;
  write_png(
      w, h, [&](std::uint32_t y) { return px.data() + std::size_t{y} * w * 4; }, settings, out);
  return out;
}

// 3840 × 2160 × 4 bytes is about 33 MB of pixels. rgba8 confirms the file is stored as 8-bit RGBA,
// so the comparison is not against a converted image.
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

// If write_png appended instead of replacing the buffer, reading from the start would find the 300
// × 200 file first, and the decoded width would be 300.
TEST(PngWriter, AReusedBufferHoldsOnlyTheNewFile) {
  std::vector<std::uint8_t> out;
  const auto big = pattern(300, 200);
  const auto small = pattern(3, 2);
  write_png(
      300, 200, [&](std::uint32_t y) { return big.data() + y * 300 * 4; }, PngSettings::fast(), out);
  write_png(
      3, 2, [&](std::uint32_t y) { return small.data() + y * 3 * 4; }, PngSettings::fast(), out);
  const auto decoded = testing::read_png(out);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_TRUE(decoded->rgba == small);
}

// Width 0, height 0 and width 2^31 must each throw PngError; 2^31 is one past the largest
// dimension the PNG format allows.
TEST(PngWriter, RefusesSizesAPngCannotHold) {
  const std::uint8_t row[16] = {};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 10}, {10, 0}, {0x80000000u, 1}};
  for (auto [w, h] : sizes) {
    std::vector<std::uint8_t> out;
    EXPECT_THROW(write_png(
                     w, h, [&](std::uint32_t) { return row; }, PngSettings::fast(), out),
                 PngError)
        << w << "x" << h;
  }
}

// ParallelPngWriter passes its own row buffer for the callback to fill, so each row is copied in:
// w × 4 bytes from the packed source.
std::vector<std::uint8_t> encode_parallel(ParallelPngWriter& writer, const std::vector<std::uint8_t>& px,
                                          std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out;
  writer.write(
      w, h,
      [&](std::uint32_t y, std::uint8_t* rgba) {
        std::memcpy(rgba, px.data() + std::size_t{y} * w * 4, std::size_t{w} * 4);
      },
      out);
  return out;
}

// Every strip boundary is a place where a lost row, a wrong dictionary, a bad flush or a wrong
// combined checksum shows; libpng checks each chunk's CRC and zlib the Adler-32 while decoding.
TEST(ParallelPngWriter, DecodesToTheSamePixelsHoweverTheRowsSplitIntoStrips) {
  struct Case {
    std::uint32_t w, h;
    unsigned threads;
  } cases[] = {
      {3, 2, 8},        // too small to split: one strip
      {257, 263, 3},    // 88 + 88 + 87 rows
      {1000, 101, 8},   // 13 rows a strip, the last one 10
      {20000, 5, 8},    // fewer rows than threads: a row a strip
      {64, 4099, 7},    // rows shorter than the 32 KiB window: the dictionary spans many rows
      {3840, 2160, 0},  // a 4K screen on every core
  };
  for (const auto& c : cases) {
    ParallelPngWriter writer(c.threads);
    const auto px = pattern(c.w, c.h);
    const auto decoded = testing::read_png(encode_parallel(writer, px, c.w, c.h));
    ASSERT_TRUE(decoded) << c.w << "x" << c.h;
    EXPECT_EQ(decoded->width, c.w);
    EXPECT_EQ(decoded->height, c.h);
    EXPECT_TRUE(decoded->rgba8);
    EXPECT_TRUE(decoded->rgba == px) << c.w << "x" << c.h << " on " << c.threads << " threads";
  }
}

// One writer encodes a large image, then a 5 × 3 one into the same buffer, then the large one
// again, so state left over from an earlier image in the writer or the buffer shows in a decoded
// result. The small callback copies 20 bytes (5 pixels × 4) from y × 20.
TEST(ParallelPngWriter, AReusedWriterAndBufferHoldOnlyTheNewImage) {
  ParallelPngWriter writer(4);
  const auto big = pattern(700, 600);
  const auto small = pattern(5, 3);
  auto out = encode_parallel(writer, big, 700, 600);
  writer.write(
      5, 3, [&](std::uint32_t y, std::uint8_t* rgba) { std::memcpy(rgba, small.data() + y * 20, 20); }, out);
  const auto decoded = testing::read_png(out);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 5u);
  EXPECT_TRUE(decoded->rgba == small);
  const auto again = testing::read_png(encode_parallel(writer, big, 700, 600));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->rgba == big);
}

// Screen-like content: flat panels and lines of small anti-aliased marks, as text is drawn.
std::vector<std::uint8_t> drawn(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 3) {
  // The fixed seed makes the glyph set the same on every run. Four of the seven grey levels are
  // white, so glyphs are mostly background with dark and mid-grey pixels, like anti-aliased text.
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  std::mt19937 rng(seed);
  const std::uint8_t greys[] = {255, 255, 255, 255, 17, 136, 200};
  std::vector<std::array<std::uint8_t, 7 * 11>> glyphs(32);
  for (auto& g : glyphs)
    for (auto& v : g) v = greys[rng() % 7];
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * 4;
      // The left fifth is a dark panel of value 40. Glyph lines start 20 pixels right of it and
      // run 11 rows out of every 17, in cells 8 wide whose last column stays background. Each cell
      // takes one of the 32 glyphs by its column and line.
      std::uint8_t v = x < w / 5 ? 40 : 250;
      if (x >= w / 5 + 20 && y % 17 < 11) {
        const auto& g = glyphs[(x / 8 * 7 + y / 17 * 13) % 32];
        if (x % 8 < 7) v = g[(y % 17) * 7 + x % 8];
      }
      p[0] = p[1] = v;
      // Dark values get 20 more in the third byte, so the channels differ and a channel swap would
      // show.
      p[2] = static_cast<std::uint8_t>(v < 128 ? v + 20 : v);
      p[3] = 255;
    }
  return px;
}

// A photograph: smooth gradients with noise in every pixel.
std::vector<std::uint8_t> photo(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 5) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  std::mt19937 rng(seed);
  // Noise has a standard deviation of 6 in every channel; clamping before the cast keeps values
  // from wrapping past 0 or 255.
  std::normal_distribution<double> noise(0.0, 6.0);
  const auto channel = [&](double base) {
    return static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0.0, 255.0));
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * 4;
      const double u = double(x) / w, v = double(y) / h;
      p[0] = channel(60 + 150 * u * v);
      p[1] = channel(90 + 100 * (1 - v));
      p[2] = channel(120 + 80 * u);
      p[3] = 255;
    }
  return px;
}

// Bands of drawn and photographic rows, so the way each group of rows is deflated changes
// inside strips, and back.
std::vector<std::uint8_t> banded(std::uint32_t w, std::uint32_t h, std::uint32_t band) {
  // Rows in odd bands come from the photo: with band 150, rows 0 to 149 are drawn, 150 to 299
  // photo, and so on.
  auto px = drawn(w, h);
  const auto noisy = photo(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    if (y / band % 2 == 1)
      std::memcpy(px.data() + std::size_t{y} * w * 4, noisy.data() + std::size_t{y} * w * 4, std::size_t{w} * 4);
  return px;
}

// Each case decodes banded content, so every change in how rows are deflated inside a strip must
// still round-trip exactly.
TEST(ParallelPngWriter, DecodesMixedContentToTheSamePixels) {
  struct Case {
    std::uint32_t w, h, band;
    unsigned threads;
  } cases[] = {
      {1000, 1000, 150, 3},  // several changes inside each strip
      {1000, 1000, 150, 1},  // one strip
      {3840, 800, 7, 8},     // bands narrower than a group of rows
  };
  for (const auto& c : cases) {
    ParallelPngWriter writer(c.threads);
    const auto px = banded(c.w, c.h, c.band);
    const auto decoded = testing::read_png(encode_parallel(writer, px, c.w, c.h));
    ASSERT_TRUE(decoded) << c.w << "x" << c.h;
    EXPECT_TRUE(decoded->rgba == px) << c.w << "x" << c.h << " in bands of " << c.band;
  }
}

// Eight strips against a single strip on the same image: the strip file may be at most 2 % larger,
// on both the synthetic pattern and drawn content.
TEST(ParallelPngWriter, IsAboutAsSmallInStripsAsInOnePass) {
  constexpr std::uint32_t w = 1920, h = 1080;
  for (const auto& px : {pattern(w, h), drawn(w, h)}) {
    ParallelPngWriter strips(8), one(1);
    const auto parallel = encode_parallel(strips, px, w, h).size();
    const auto single = encode_parallel(one, px, w, h).size();
    EXPECT_LT(parallel, single * 1.02) << "strips lost the window they would have had";
  }
}

// What a screenshot costs to upload: no more than libpng's defaults make of it, give or take.
TEST(ParallelPngWriter, IsNoLargerThanLibpngsDefaultsOnDrawnOrPhotographicContent) {
  constexpr std::uint32_t w = 1280, h = 720;
  const std::pair<const char*, std::vector<std::uint8_t>> images[] = {{"drawn", drawn(w, h)}, {"photo", photo(w, h)}};
  for (const auto& [what, px] : images) {
    ParallelPngWriter writer(4);
    const auto ours = encode_parallel(writer, px, w, h).size();
    const auto reference = encode(px, w, h, PngSettings::library_default()).size();
    EXPECT_LE(ours, reference * 1.05) << what << ": " << ours << " bytes against libpng's " << reference;
  }
}

// Adds a height of 2^31. The row callback fails the test if it is called, so the size check must
// come before any row is requested.
TEST(ParallelPngWriter, RefusesSizesAPngCannotHold) {
  ParallelPngWriter writer;
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 10}, {10, 0}, {0x80000000u, 1}, {1, 0x80000000u}};
  for (auto [w, h] : sizes) {
    std::vector<std::uint8_t> out;
    EXPECT_THROW(writer.write(
                     w, h, [](std::uint32_t, std::uint8_t*) { FAIL() << "no row should be asked for"; }, out),
                 PngError)
        << w << "x" << h;
  }
}

}  // namespace
}  // namespace zorvek
