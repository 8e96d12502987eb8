#include "lib/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek {
namespace {

TEST(Trim, DropsOnlyTheGivenCharactersAtEitherEnd) {
  struct Case {
    std::string_view text;
    std::string_view chars;
    std::string_view expected;
  };
  for (const Case& c : std::vector<Case>{
           {"  ctrl + a \t\r\n", kAsciiSpace, "ctrl + a"},
           {"\f\vx\v", kAsciiSpace, "x"},
           {" \t \n", kAsciiSpace, ""},
           {"", kAsciiSpace, ""},
           {"a", kAsciiSpace, "a"},
           // Another set keeps what it does not name, at the ends as inside.
           {"\fHidden = true \r", " \t\r", "\fHidden = true"},
           {"\xC2\xA0word\xC2\xA0", kAsciiSpace, "\xC2\xA0word\xC2\xA0"},
       }) {
    EXPECT_EQ(trim(c.text, c.chars), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace zorvek
