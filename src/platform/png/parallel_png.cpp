#include "platform/png/parallel_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace zorvek::platform::png {

struct ParallelPngWriter::Strip {
  std::vector<std::uint8_t> above, row;  // two rows as the filler writes them
  std::vector<std::uint8_t> filtered;    // a group of rows, each with its filter byte
  std::vector<std::uint8_t> dictionary;  // the filtered rows just before the strip
  std::vector<std::uint8_t> deflated;    // capacity kept; `size` bytes are this image's
  std::size_t size = 0;
  std::uint32_t adler = 1;
  std::uint32_t crc = 0;  // of the deflated bytes
  std::uint64_t raw_bytes = 0;
};

namespace {

constexpr std::size_t kWindow = 32768;
// Below this much image data one core is quicker than starting threads.
constexpr std::uint64_t kParallelFrom = 256 * 1024;
// A strip never holds more, so its deflated bytes always fit one PNG chunk.
constexpr std::uint64_t kMaxStripBytes = 64ull << 20;
// zlib takes at most this many bytes per call.
constexpr std::uint64_t kMaxInput = 1u << 30;
// Rows are filtered, judged and deflated in groups of about this many bytes.
constexpr std::uint64_t kGroupBytes = 256 * 1024;
constexpr std::uint32_t kMaxDimension = 0x7fffffffu;

struct Layout {
  std::uint32_t rows_per_strip;
  std::uint32_t strips;
};

Layout plan(std::uint32_t height, std::uint64_t row_bytes, unsigned threads) {
  const std::uint64_t total = row_bytes * height;
  std::uint64_t strips = 1;
  if (threads > 1 && total >= kParallelFrom) strips = threads;
  strips = std::max<std::uint64_t>(strips, (total + kMaxStripBytes - 1) / kMaxStripBytes);
  strips = std::min<std::uint64_t>(strips, height);
  const auto per = static_cast<std::uint32_t>((height + strips - 1) / strips);
  return {per, static_cast<std::uint32_t>((height + per - 1) / per)};
}

constexpr std::uint8_t kSubFilter = 1;
constexpr std::uint8_t kAverageFilter = 3;

// How far a filtered byte is from zero, the byte read as signed.
inline std::uint32_t magnitude(std::uint8_t v) {
  const auto s = static_cast<std::int8_t>(v);
  return static_cast<std::uint32_t>(s < 0 ? -s : s);
}
// Bytes summed in 32 bits before the sum is moved to 64: 128 each at most.
constexpr std::size_t kSumBlock = std::size_t{1} << 24;

// Filters one row with SUB or AVERAGE, whichever leaves the smaller sum of magnitudes (small
// differences compress best): SUB for flat and drawn content, AVERAGE for noisy gradients such
// as photographs. `above` is the row before (zeros for the first row). The choice depends on
// the two rows alone, so a strip can filter the rows before it again and get exactly what the
// strip before it wrote.
void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out, std::size_t bytes) {
  // Written as plain loops over bytes, without branches, so the compiler can vectorise them;
  // the first pixel has no left neighbour.
  const std::size_t head = std::min<std::size_t>(4, bytes);
  std::uint32_t sub_sum = 0, average_sum = 0;
  std::uint64_t sub_total = 0, average_total = 0;
  for (std::size_t i = 0; i < head; ++i) {
    sub_sum += magnitude(row[i]);
    average_sum += magnitude(static_cast<std::uint8_t>(row[i] - (above[i] >> 1)));
  }
  // Each block's sums fit 32 bits; the totals gather them.
  for (std::size_t start = head; start < bytes; start += kSumBlock) {
    const std::size_t stop = std::min(bytes, start + kSumBlock);
    for (std::size_t i = start; i < stop; ++i) {
      sub_sum += magnitude(static_cast<std::uint8_t>(row[i] - row[i - 4]));
      average_sum += magnitude(static_cast<std::uint8_t>(row[i] - ((row[i - 4] + above[i]) >> 1)));
    }
    sub_total += sub_sum;
    average_total += average_sum;
    sub_sum = average_sum = 0;
  }
  sub_total += sub_sum;
  average_total += average_sum;
  std::uint8_t* filtered = out + 1;
  if (sub_total <= average_total) {
    out[0] = kSubFilter;
    for (std::size_t i = 0; i < head; ++i) filtered[i] = row[i];
    for (std::size_t i = head; i < bytes; ++i) filtered[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
  } else {
    out[0] = kAverageFilter;
    for (std::size_t i = 0; i < head; ++i) filtered[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
    for (std::size_t i = head; i < bytes; ++i)
      filtered[i] = static_cast<std::uint8_t>(row[i] - ((row[i - 4] + above[i]) >> 1));
  }
}

// How a group of filtered rows is deflated. Where much of it repeats (flat areas, text,
// drawings, patterns) searching for the repeats pays: level 5 (as quick as 4 here and smaller). Where little does
// (photographs, noise) a search finds little, and coding the bytes alone is as small and many times quicker.
enum class Coding { kMatches, kLiterals };

// Judges a group by a quick look for repeats: at every pixel, whether the 8 bytes there were
// seen before at the place a small table remembers for them. A search finds at least these.
class RepeatGauge {
 public:
  Coding judge(const std::uint8_t* data, std::size_t bytes) {
    std::size_t looks = 0, seen = 0;
    for (std::size_t i = 0; i + 8 <= bytes; i += 4, ++looks) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      std::uint64_t& slot = table_[(word * 0x9e3779b97f4a7c15ull) >> (64 - kBits)];
      seen += slot == word;
      slot = word;
    }
    return seen * 8 >= looks ? Coding::kMatches : Coding::kLiterals;
  }

 private:
  static constexpr unsigned kBits = 12;
  std::array<std::uint64_t, std::size_t{1} << kBits> table_{};
};

constexpr int kMatchLevel = 5;

class Deflater {
 public:
  explicit Deflater(std::vector<std::uint8_t>& out, std::uint64_t expected_input) : out_(out) {
    if (deflateInit2(&z_, kMatchLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    const auto bound = deflateBound(&z_, static_cast<uLong>(std::min<std::uint64_t>(expected_input, kMaxStripBytes))) +
                       64;
    if (out_.size() < bound) out_.resize(bound);
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size(), kMaxInput));
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void prime(const std::uint8_t* data, std::size_t bytes) {
    if (deflateSetDictionary(&z_, data, static_cast<uInt>(bytes)) != Z_OK) throw std::bad_alloc();
  }

  // What follows is deflated this way; what came before is finished in a block of its own
  // when the way changes.
  void use(Coding coding) {
    if (coding == coding_) return;
    coding_ = coding;
    const int strategy = coding == Coding::kMatches ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY;
    for (;;) {
      if (z_.avail_out == 0) grow();
      const int r = deflateParams(&z_, kMatchLevel, strategy);
      if (r == Z_OK) return;
      if (r != Z_BUF_ERROR) throw std::bad_alloc();
      grow();  // the block before did not fit the room left
    }
  }

  void feed(const std::uint8_t* data, std::uint64_t bytes) {
    while (bytes > 0) {
      const auto piece = std::min(bytes, kMaxInput);
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(piece);
      pump(Z_NO_FLUSH);
      data += piece;
      bytes -= piece;
    }
  }

  // The strip's end: the last one finishes the stream, the others end on a byte boundary.
  std::size_t end(bool last) {
    pump(last ? Z_FINISH : Z_SYNC_FLUSH);
    return static_cast<std::size_t>(z_.next_out - out_.data());
  }

 private:
  void pump(int flush) {
    for (;;) {
      if (z_.avail_out == 0) grow();
      const int r = deflate(&z_, flush);
      if (r == Z_STREAM_ERROR) throw std::bad_alloc();
      if (flush == Z_FINISH ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return;
    }
  }

  void grow() {
    const auto used = static_cast<std::size_t>(z_.next_out - out_.data());
    out_.resize(out_.size() * 2);
    z_.next_out = out_.data() + used;
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size() - used, kMaxInput));
  }

  std::vector<std::uint8_t>& out_;
  z_stream z_{};
  Coding coding_ = Coding::kMatches;
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint32_t crc_of(std::uint32_t crc, const std::uint8_t* data, std::size_t bytes) {
  if (bytes == 0) return crc;  // zlib answers a null buffer with the initial value instead
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(bytes)));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t bytes) {
  put_u32(out, static_cast<std::uint32_t>(bytes));
  const auto* t = reinterpret_cast<const std::uint8_t*>(type);
  out.insert(out.end(), t, t + 4);
  if (bytes > 0) out.insert(out.end(), data, data + bytes);
  put_u32(out, crc_of(crc_of(0, t, 4), data, bytes));
}

}  // namespace

ParallelPngWriter::ParallelPngWriter(unsigned threads)
    : threads_(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

ParallelPngWriter::~ParallelPngWriter() = default;

void ParallelPngWriter::write(std::uint32_t width, std::uint32_t height, const RowFiller& rows,
                              std::vector<std::uint8_t>& out) {
  if (width == 0 || height == 0) throw PngError("image has no pixels");
  if (width > kMaxDimension || height > kMaxDimension) throw PngError("image is larger than a PNG can hold");
  const std::size_t rgba_bytes = std::size_t{width} * 4;
  const std::uint64_t row_bytes = rgba_bytes + 1;
  const Layout layout = plan(height, row_bytes, threads_);

  try {
    if (strips_.size() < layout.strips) strips_.resize(layout.strips);
  } catch (const std::bad_alloc&) {
    throw PngError("out of memory");
  }

  const std::uint32_t group_rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kGroupBytes / row_bytes));
  const auto deflate_strip = [&](std::uint32_t index) {
    Strip& s = strips_[index];
    const std::uint32_t first = index * layout.rows_per_strip;
    const std::uint32_t end = std::min(height, first + layout.rows_per_strip);
    // The first row of the image has zeros above it.
    s.above.assign(rgba_bytes, 0);
    s.row.resize(rgba_bytes);
    s.filtered.resize(std::min<std::uint64_t>(group_rows, end - first) * row_bytes);
    s.raw_bytes = row_bytes * (end - first);
    Deflater deflater(s.deflated, s.raw_bytes);

    // The window the strip would have had in a single pass: the rows just before it, filtered
    // again here so no strip waits for another.
    if (first > 0) {
      const auto before = static_cast<std::uint32_t>(std::min<std::uint64_t>(first,
                                                                             (kWindow + row_bytes - 1) / row_bytes));
      s.dictionary.resize(before * row_bytes);
      if (first > before) rows(first - before - 1, s.above.data());
      for (std::uint32_t k = 0; k < before; ++k) {
        rows(first - before + k, s.row.data());
        filter_row(s.row.data(), s.above.data(), s.dictionary.data() + k * row_bytes, rgba_bytes);
        std::swap(s.above, s.row);
      }
      const std::size_t keep = std::min(kWindow, s.dictionary.size());
      deflater.prime(s.dictionary.data() + s.dictionary.size() - keep, keep);
    }

    RepeatGauge gauge;
    uLong adler = adler32(0, nullptr, 0);
    for (std::uint32_t y = first; y < end;) {
      const std::uint32_t group_end = std::min(end, y + group_rows);
      std::uint8_t* out = s.filtered.data();
      for (; y < group_end; ++y, out += row_bytes) {
        rows(y, s.row.data());
        filter_row(s.row.data(), s.above.data(), out, rgba_bytes);
        std::swap(s.above, s.row);
      }
      const auto bytes = static_cast<std::uint64_t>(out - s.filtered.data());
      for (std::uint64_t done = 0; done < bytes; done += kMaxInput)
        adler = adler32(adler, s.filtered.data() + done, static_cast<uInt>(std::min(kMaxInput, bytes - done)));
      deflater.use(gauge.judge(s.filtered.data(), static_cast<std::size_t>(bytes)));
      deflater.feed(s.filtered.data(), bytes);
    }
    s.adler = static_cast<std::uint32_t>(adler);
    s.size = deflater.end(index + 1 == layout.strips);
    s.crc = crc_of(0, s.deflated.data(), s.size);
  };

  std::atomic<std::uint32_t> next{0};
  std::mutex failure_mutex;
  std::string failure;
  const auto work = [&] {
    for (std::uint32_t i; (i = next.fetch_add(1)) < layout.strips;) {
      try {
        deflate_strip(i);
      } catch (const std::exception&) {
        std::lock_guard lock(failure_mutex);
        failure = "out of memory";
        next = layout.strips;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < std::min<unsigned>(threads_, layout.strips); ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running and this one share the strips
    }
  }
  work();
  for (auto& t : helpers) t.join();
  if (!failure.empty()) throw PngError(failure);

  try {
    out.clear();
    std::size_t total = 8 + 25 + 12 + 6;
    for (std::uint32_t i = 0; i < layout.strips; ++i) total += 12 + strips_[i].size;
    out.reserve(total);
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    // 8 bits per channel, red-green-blue-alpha, deflate, adaptive filtering, not interlaced.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());

    // One chunk per strip; the zlib header opens the first and the Adler-32 of all the image
    // data closes the last. Each chunk's CRC joins the strip's own with what surrounds it.
    static constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0x5e};  // 32 KiB window, a fast level
    std::uint32_t adler = strips_[0].adler;
    for (std::uint32_t i = 1; i < layout.strips; ++i)
      adler = static_cast<std::uint32_t>(adler32_combine(adler, strips_[i].adler,
                                                         static_cast<z_off_t>(strips_[i].raw_bytes)));
    std::vector<std::uint8_t> trailer;
    put_u32(trailer, adler);

    static constexpr char kIdat[5] = "IDAT";
    for (std::uint32_t i = 0; i < layout.strips; ++i) {
      const Strip& s = strips_[i];
      const bool first = i == 0, last = i + 1 == layout.strips;
      const std::size_t length = (first ? kZlibHeader.size() : 0) + s.size + (last ? trailer.size() : 0);
      put_u32(out, static_cast<std::uint32_t>(length));
      const std::size_t typed = out.size();
      out.insert(out.end(), kIdat, kIdat + 4);
      if (first) out.insert(out.end(), kZlibHeader.begin(), kZlibHeader.end());
      std::uint32_t crc = crc_of(0, out.data() + typed, out.size() - typed);
      out.insert(out.end(), s.deflated.begin(), s.deflated.begin() + static_cast<std::ptrdiff_t>(s.size));
      crc = static_cast<std::uint32_t>(crc32_combine(crc, s.crc, static_cast<z_off_t>(s.size)));
      if (last) {
        out.insert(out.end(), trailer.begin(), trailer.end());
        crc = crc_of(crc, trailer.data(), trailer.size());
      }
      put_u32(out, crc);
    }
    put_chunk(out, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    throw PngError("out of memory");
  }
}

}  // namespace zorvek::platform::png
