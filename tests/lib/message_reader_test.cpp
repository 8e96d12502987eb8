/*
 * Checks read_command_message, which parses a message's text into its cmd string and args value,
 * or into an error. Keys in args keep the order written; a repeated key keeps its first position
 * and its last value, in small objects and in very large ones alike. Missing args reads as an
 * empty object. Non-objects, a missing or non-string cmd, trailing text, invalid JSON, and input
 * over the byte or nesting limits are refused with a describing error.
 */
#include "lib/message_reader.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

TEST(MessageReader, ReadsTheCommandAndItsArgumentsInTheOrderWritten) {
  struct Case {
    const char* text;
    std::string cmd;
    const char* args;  // as written back
  };
  const Case cases[] = {
      {R"({"cmd":"get_app_version"})", "get_app_version", "{}"},
      {R"({"cmd":"x","args":{"b":1,"a":[true,null,"é"],"c":{"z":1.5,"y":-2}}})", "x",
       R"({"b":1,"a":[true,null,"é"],"c":{"z":1.5,"y":-2}})"},
      // A repeated key keeps its first place and its last value, as the ordered type does.
      {R"({"cmd":"x","args":{"a":1,"b":2,"a":3}})", "x", R"({"a":3,"b":2})"},
      {R"({"args":[1,2],"cmd":"x"})", "x", "[1,2]"},
      {R"(  {"cmd":"a\u0000b"}  )", std::string("a\0b", 3), "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = read_command_message(c.text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m.value().cmd, c.cmd);
    EXPECT_EQ(m.value().args.dump(), c.args);
  }
}

TEST(MessageReader, RepeatedKeysOfALargeObjectFollowTheSameRule) {
  std::string text = R"({"cmd":"x","args":{)";
  // Writes forty distinct keys k0 to k39 and then repeats k3 and k39, so the size stays 40 and k3
  // keeps fourth place with its new value.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k3":"again","k39":"last"}})";
  auto m = read_command_message(text);
  ASSERT_TRUE(m.ok()) << m.error();
  const Json& args = m.value().args;
  ASSERT_EQ(args.size(), 40u);
  EXPECT_EQ(args.begin().key(), "k0");
  EXPECT_EQ(args["k3"], "again");
  EXPECT_EQ(args["k39"], "last");
  EXPECT_EQ(std::next(args.begin(), 3).key(), "k3");
}

TEST(MessageReader, RefusesWhatIsNotACommandMessage) {
  MessageLimits limits;
  limits.max_bytes = 64;
  limits.max_depth = 8;
  // Counting the outer object, nine brackets make ten levels, over the limit of 8; the seven
  // brackets of at_depth make exactly eight.
  const std::string deep = std::string(R"({"cmd":"x","args":)") + std::string(9, '[') + std::string(9, ']') + "}";
  struct Case {
    std::string text;
    std::string error_part;
  };
  // The empty string is refused with the shape message carrying the JSON error inside. The
  // too-large case is 19 bytes of prefix, 60 letters and 2 closing bytes, 81 in all, against
  // max_bytes 64.
  const Case cases[] = {
      {"", "invalid command message: expected {cmd, args} (invalid JSON"},
      {"null", "invalid command message: expected {cmd, args}"},
      {"[1]", "invalid command message: expected {cmd, args}"},
      {R"({"args":{}})", "invalid command message: expected {cmd, args}"},
      {R"({"cmd":5})", "invalid command message: expected {cmd, args}"},
      {R"({"cmd":"x"} trailing)", "invalid JSON"},
      {R"({"cmd":"x","args":{"a":1,}})", "invalid JSON"},
      {deep, "nested more than 8 levels deep"},
      {R"({"cmd":"x","args":")" + std::string(60, 'a') + "\"}", "The message is too large: 81 bytes, at most 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = read_command_message(c.text, limits);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.error().find(c.error_part), std::string::npos) << m.error();
  }
  // Exactly at the limits is fine.
  const std::string at_depth = std::string(R"({"cmd":"x","args":)") + std::string(7, '[') + std::string(7, ']') + "}";
  EXPECT_TRUE(read_command_message(at_depth, limits).ok());
}

// Writes n keys in descending numeric order with values counting up from 0. For example, n = 3
// gives {"3":0,"2":1,"1":2}, so keeping the order written can be told apart from any sorted order.
std::string many_keys(int n) {
  std::string text = R"({"cmd":"x","args":{)";
  for (int i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + std::to_string(n - i) + "\":" + std::to_string(i);
  return text + "}}";
}

// The ordered type's own reader costs N² for N keys (80,000 keys took seconds); ours indexes a
// large object's keys and keeps the order written. Its cost against a plain parse is measured by
// bench/message_reader_bench.cpp.
TEST(MessageReader, ManyKeysKeepTheOrderWritten) {
  auto m = read_command_message(many_keys(100'000));
  ASSERT_TRUE(m.ok());
  const Json& args = m.value().args;
  ASSERT_EQ(args.size(), 100'000u);
  // The first key written is n itself and the last is 1.
  EXPECT_EQ(args.begin().key(), "100000");
  EXPECT_EQ((--args.end()).key(), "1");
  // Key 50000 is where n - i = 50000, so i = 50000 is its value.
  EXPECT_EQ(args.at("50000"), 50'000);
}

}  // namespace
}  // namespace zorvek
