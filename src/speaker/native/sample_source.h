#pragma once
// What a capture mode reads: mono float samples at a fixed rate, waited for with a time limit.
// The live capture implements it over the sound server; tests give scripted samples.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvek::speaker {

struct ReadResult {
  std::size_t count = 0;  // samples written to the front of the buffer
  bool ended = false;     // the device failed or the reader fell behind: no sample will come again
};

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual std::uint32_t sample_rate() const = 0;
  // Returns as soon as at least one sample is there, when the source has ended, or with count 0
  // once `timeout` has passed.
  virtual ReadResult read(std::span<float> out, std::chrono::milliseconds timeout) = 0;
};

}  // namespace zorvek::speaker
