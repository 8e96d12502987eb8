/*
 * Shrinks a captured picture to half its size. Each output pixel averages a two by two block, one
 * colour channel at a time, and the result goes into a new buffer, so the source is only read.
 */
#include "capture/preview.h"

#include <algorithm>

namespace zorvek::capture {

MonitorImage half_size(const MonitorImage& picture) {
  if (!picture.bgrx || picture.width == 0 || picture.height == 0) return {};
  // Sizes round up, so a 5-wide picture gives 3 columns; the last column clamps its right
  // neighbour to column 4 and averages that column with itself.
  const std::uint32_t width = (picture.width + 1) / 2, height = (picture.height + 1) / 2;
  const std::size_t stride = std::size_t{picture.width} * 4;
  auto out = std::make_shared<std::vector<std::uint8_t>>(std::size_t{width} * height * 4);
  const std::uint8_t* in = picture.bgrx->data();
  std::uint8_t* o = out->data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* top = in + std::size_t{2 * y} * stride;
    const std::uint8_t* bottom = in + std::size_t{std::min(2 * y + 1, picture.height - 1)} * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t left = std::size_t{2 * x} * 4, right = std::size_t{std::min(2 * x + 1, picture.width - 1)} * 4;
      // Adding 2 before dividing rounds to nearest: values 1, 2, 2 and 2 sum to 7, and (7+2)/4
      // gives 2.
      for (int c = 0; c < 3; ++c)
        *o++ = static_cast<std::uint8_t>((top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) /
                                         4);
      *o++ = 0;
    }
  }
  return {width, height, std::move(out)};
}

}  // namespace zorvek::capture
