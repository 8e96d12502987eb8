// Reading bytes as text: the replacements agree with the JSON writer's (and browsers') choice of
// one U+FFFD per invalid sequence, wherever the sequence stands in a run of ASCII.
#include "lib/utf8.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace zorvek {
namespace {

// The JSON writer's replace mode, quotes taken off (the cases hold nothing it would escape).
std::string reference(const std::string& bytes) {
  const std::string quoted = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
  const std::string cases[] = {
      "plain",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "latin-1 \xE9t\xE9",
      "cut \xE2\x82",
      "cut at the end \xF0\x9F\x98",
      "overlong \xC0\xAF \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "too high \xF4\x90\x80\x80 \xF5\x80",
      "lone \x80\xBF",
      "\xFF",
      "",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nlohmann::json(c).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(utf8::valid(c), reference(c));
    EXPECT_EQ(utf8::is_valid(c), utf8::valid(c) == c);
  }
}

TEST(Utf8, ABadByteIsFoundWhereverItStandsInALongAsciiRun) {
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text(40, 'a');
    text[at] = '\xE9';
    EXPECT_EQ(utf8::first_invalid(text), at);
    EXPECT_EQ(utf8::valid(text), text.substr(0, at) + "\xEF\xBF\xBD" + text.substr(at + 1));
  }
  EXPECT_EQ(utf8::first_invalid(std::string(40, 'a')), 40u);
}

}  // namespace
}  // namespace zorvek
