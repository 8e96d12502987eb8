/*
 * Decodes a PNG held in memory to packed 8-bit RGBA with libpng's simplified API, recording
 * whether the file was RGBA already, and reads single pixels out of the result.
 */
#include "capture/png_read.h"

#include <png.h>

namespace zorvek::testing {

std::uint32_t DecodedPng::pixel(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::optional<DecodedPng> read_png(std::span<const std::uint8_t> file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  DecodedPng out;
  out.width = image.width;
  out.height = image.height;
  // Taken before format is overwritten, so rgba8 reflects the file itself and not the requested
  // output.
  out.rgba8 = image.format == PNG_FORMAT_RGBA;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace zorvek::testing
