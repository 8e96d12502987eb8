/*
 * Writes an RGBA image as PNG through libpng into a byte vector, using the compression level and
 * filter set from PngSettings. write_png creates the libpng structures with callbacks that append
 * output to the vector and record error messages. It runs the write under setjmp in write_or_fail
 * and destroys the structures on both outcomes. Only after that does it throw PngError with the
 * recorded message.
 */
#include "platform/png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <string>

namespace zorvek::platform::png {

// fast uses zlib level 1 and the SUB filter alone. library_default leaves the level to zlib's
// default and lets libpng choose among all filters.
PngSettings PngSettings::fast() { return {1, PNG_FILTER_SUB}; }
PngSettings PngSettings::library_default() { return {Z_DEFAULT_COMPRESSION, PNG_ALL_FILTERS}; }

namespace {

// libpng reports errors by longjmp; the message is kept here and thrown once we are back in
// C++ frames, so no exception ever crosses libpng's C code.
struct WriteState {
  std::vector<std::uint8_t>* out;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  state->error = message ? message : "unknown libpng error";
  png_longjmp(png, 1);
}

// Warnings are ignored; only errors stop the write.
void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  // A failed append becomes a libpng error, so no C++ exception unwinds through libpng. on_error
  // then records "out of memory".
  try {
    state->out->insert(state->out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void on_flush(png_structp) {}

void write_rows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, const RowSource& rows,
                const PngSettings& settings) {
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, settings.compression_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_write_info(png, info);
  // Rows are requested top to bottom, one call each, and every row must supply width * 4 bytes.
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows(y)));
  png_write_end(png, info);
}

// Kept apart so no local of the caller lives across the setjmp.
bool write_or_fail(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, const RowSource& rows,
                   const PngSettings& settings) {
  // setjmp returns nonzero when on_error jumps back, so any libpng failure inside write_rows ends
  // here as false.
  if (setjmp(png_jmpbuf(png))) return false;
  write_rows(png, info, width, height, rows, settings);
  return true;
}

}  // namespace

void write_png(std::uint32_t width, std::uint32_t height, const RowSource& rows, const PngSettings& settings,
               std::vector<std::uint8_t>& out) {
  if (width == 0 || height == 0) throw PngError("image has no pixels");
  // Because `out` is cleared first, a failed write leaves in it only the bytes produced before the
  // error.
  out.clear();
  WriteState state{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) throw PngError("cannot create the PNG writer");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw PngError("cannot create the PNG header");
  }
  png_set_write_fn(png, &state, on_write, on_flush);
  const bool ok = write_or_fail(png, info, width, height, rows, settings);
  // The structures are destroyed before any throw, so libpng's memory is released whether the
  // write succeeded or failed.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw PngError(state.error);
}

}  // namespace zorvek::platform::png
