/*
 * Checks that base64 encoding and decoding round-trip the standard test vectors, and that decode
 * refuses any text that is not in canonical form. Non-canonical here means missing or extra
 * padding, nonzero leftover bits, whitespace, or data after padding.
 */
#include "lib/base64.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

// Copies each char of s into a byte vector, so that plain strings compare directly with what
// decode returns.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xff\xfe\xfd", "//79"}};
  // Each pair is checked both ways: encode must give exactly the coded text, and decode must
  // succeed and give the plain bytes back.
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(base64::encode(bytes(plain)), coded);
    auto back = base64::decode(coded);
    ASSERT_TRUE(back) << coded;
    EXPECT_EQ(*back, bytes(plain));
  }
}

TEST(Base64, RefusesWhatIsNotCanonical) {
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==", "=Zg="})
    EXPECT_FALSE(base64::decode(bad)) << bad;
}

}  // namespace
}  // namespace zorvek
