#include "capture/pixel_convert.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace zorvek::capture {

static_assert(std::endian::native == std::endian::little, "pixel words are read as little-endian");

void bgrx_to_rgba_row(const std::uint8_t* __restrict bgrx, std::uint8_t* __restrict rgba, std::uint32_t width) {
  // Whole-pixel words on a little-endian host: 0xXXRRGGBB becomes 0xFFBBGGRR. Written as plain
  // word operations so the compiler vectorises the loop.
  for (std::size_t i = 0; i < width; ++i) {
    std::uint32_t v;
    std::memcpy(&v, bgrx + i * 4, 4);
    const std::uint32_t out = 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
    std::memcpy(rgba + i * 4, &out, 4);
  }
}

}  // namespace zorvek::capture
