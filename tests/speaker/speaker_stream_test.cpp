/*
 * Tests two checks behind SpeakerInput: a device id holding a nul byte is refused with its
 * position, and truncate_rate drops the fraction, maps negative and NaN rates to 0 and clamps
 * large or infinite ones to the uint32 maximum.
 */
#include "speaker/native/speaker_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvek::speaker {
namespace {

TEST(SpeakerInput, RefusesADeviceIdWithANulByteBeforeAskingTheServer) {
  // The length-7 constructor keeps the embedded nul at index 3.
  auto input = SpeakerInput::open(std::string("out\0put", 7));
  ASSERT_FALSE(input.ok());
  EXPECT_EQ(input.error(), "nul byte found in provided data at position: 3");
}

TEST(SpeakerInput, TruncatesTheDeviceRateToWholeHertz) {
  struct Case {
    double in;
    std::uint32_t out;
  };
  for (auto c : {Case{48000.0, 48000}, Case{44100.9, 44100}, Case{-5.0, 0}, Case{std::nan(""), 0},
                 Case{1e12, 4294967295u}, Case{std::numeric_limits<double>::infinity(), 4294967295u}})
    EXPECT_EQ(truncate_rate(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zorvek::speaker
