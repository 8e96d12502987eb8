/*
 * Checks the JSON text writers against nlohmann::json. append_string must produce the same bytes
 * as dump with ensure_ascii off and invalid UTF-8 replaced, including for stray, truncated,
 * overlong, surrogate and out-of-range sequences. append_double and append_integer must write
 * numbers that parse back exactly, with infinity written as null.
 */
#include "lib/json_text.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvek {
namespace {

// Wraps append_string, which appends to an existing buffer, so each case starts from an empty
// string.
std::string str(std::string_view s) {
  std::string out;
  json_text::append_string(out, s);
  return out;
}

TEST(JsonText, StringsMatchTheJsonWritersReplaceMode) {
  const std::string cases[] = {
      "plain",
      "quote \" and backslash \\",
      "line\nfeed\ttab\rreturn\b\f",
      std::string("nul \0 and \x1f", sizeof("nul \0 and \x1f") - 1),
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // two-, three- and four-byte characters
      "bad \xFF byte",
      "cut \xE2\x82",  // a sequence ended early
      "overlong \xC0\xAF slash",
      "surrogate \xED\xA0\x80 half",
      "too high \xF4\x90\x80\x80",
  };
  for (const auto& c : cases) {
    // The expected text keeps non-ASCII as raw UTF-8, while the failure message shows the
    // ensure_ascii form so that odd bytes print legibly.
    const std::string expected = nlohmann::json(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(str(c), expected) << nlohmann::json(c).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // Whatever went in, what comes out is valid JSON that reads back.
    EXPECT_NO_THROW((void)nlohmann::json::parse(str(c)));
  }
}

TEST(JsonText, NumbersReadBackExactly) {
  // 0.1 has no exact binary form and denorm_min is the smallest positive double, so both check
  // that enough digits are written to round-trip.
  for (double d : {0.0, -0.5, 0.1, 1e300, 123456789.125, std::numeric_limits<double>::denorm_min()}) {
    std::string out;
    json_text::append_double(out, d);
    EXPECT_EQ(nlohmann::json::parse(out).get<double>(), d) << out;
  }
  std::string inf;
  json_text::append_double(inf, std::numeric_limits<double>::infinity());
  EXPECT_EQ(inf, "null");
  std::string big;
  // The int64 minimum is the one value whose negation overflows, so it must still print all of its
  // digits.
  json_text::append_integer(big, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(big, "-9223372036854775808");
}

}  // namespace
}  // namespace zorvek
