#pragma once
// Reads a PNG back with libpng, to check what the writer produced.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvek::testing {

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool rgba8 = false;              // the file itself is 8-bit RGBA, not converted on reading
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const;  // 0xRRGGBBAA
};

std::optional<DecodedPng> read_png(std::span<const std::uint8_t> file);

}  // namespace zorvek::testing
