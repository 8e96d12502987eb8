#pragma once
// Screenshots as PNG on several cores, about as small as libpng's defaults make them at a
// fraction of the time. Each row gets the SUB or the AVERAGE filter, whichever suits it; each
// group of rows is deflated at level 5 where it has many repeats (drawn content) and as plain
// Huffman-coded bytes where it has few (photographs). The image data is cut into strips of rows
// that are deflated at the same time and joined into one zlib stream (each strip but the last
// ends on a byte boundary with a sync flush; the Adler-32 sums are combined). Each strip is
// primed with the 32 KiB that precede it, so the file is about as small as one deflated in a
// single pass, and it is a standard PNG any decoder reads.
#include "platform/png/png_writer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zorvek::platform::png {

// Writes row `row` as width * 4 bytes (red, green, blue, alpha) to `rgba`. It is called from
// several threads at once, each with rows of its own, so it may only read what it shares.
using RowFiller = std::function<void(std::uint32_t row, std::uint8_t* rgba)>;

class ParallelPngWriter {
 public:
  // `threads` 0 means one per core.
  explicit ParallelPngWriter(unsigned threads = 0);
  ~ParallelPngWriter();
  ParallelPngWriter(const ParallelPngWriter&) = delete;
  ParallelPngWriter& operator=(const ParallelPngWriter&) = delete;

  // Replaces the content of `out`. Throws PngError for an image a PNG cannot hold or when
  // memory runs out.
  void write(std::uint32_t width, std::uint32_t height, const RowFiller& rows, std::vector<std::uint8_t>& out);

 private:
  struct Strip;
  unsigned threads_;
  // Kept between images: growing them once is cheaper than touching fresh memory each time.
  std::vector<Strip> strips_;
};

}  // namespace zorvek::platform::png
