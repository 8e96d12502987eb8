#pragma once
// PNG files of 8-bit RGBA pixels through libpng.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zorvek::platform::png {

struct PngSettings {
  int compression_level;  // zlib level, -1 for zlib's default
  int filters;            // libpng PNG_FILTER_* mask, or PNG_ALL_FILTERS
  // Level 1 with the SUB filter: many times faster than the defaults, about half as large again
  // on screen content (screenshots go through the parallel writer, which is both quick and small).
  static PngSettings fast();
  // libpng's own choices, the reference screenshots are measured against.
  static PngSettings library_default();
};

// Hands the writer one row of width * 4 bytes (red, green, blue, alpha) at a time, top to
// bottom, so a caller can convert rows as they are written instead of building a whole image.
// The pointer must stay valid until the next call; the function must not throw.
using RowSource = std::function<const std::uint8_t*(std::uint32_t row)>;

class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the content of `out` (its capacity is kept, so a reused vector does not reallocate).
// Throws PngError with libpng's message.
void write_png(std::uint32_t width, std::uint32_t height, const RowSource& rows, const PngSettings& settings,
               std::vector<std::uint8_t>& out);

}  // namespace zorvek::platform::png
