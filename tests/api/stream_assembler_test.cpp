// Assembling a hosted answer from network pieces, wherever the network splits them.
#include "api/stream_assembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek::api {
namespace {

// dump with ensure_ascii false keeps multibyte characters as raw UTF-8 bytes, so a split point can
// fall inside one.
std::string data_line(const std::string& content, const char* eol = "\n") {
  return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump(-1, ' ', false) + eol;
}

struct Assembled {
  std::vector<std::string> pieces;
  std::string answer;
  std::optional<nlohmann::ordered_json> usage;
};

// Reads are fed in order; the callback collects each piece as the assembler emits it.
Assembled assemble(const std::vector<std::string>& reads) {
  Assembled out;
  StreamAssembler a([&](const std::string& p) { out.pieces.push_back(p); });
  for (const auto& r : reads) a.feed(r);
  out.answer = a.answer();
  out.usage = a.usage();
  return out;
}

TEST(StreamAssembler, AMultibyteAnswerComesOutWholeWhereverItIsSplit) {
  const std::vector<std::string> contents = {"Grüße ", "東京", "🌸!"};
  std::string stream;
  for (const auto& c : contents) stream += data_line(c, "\r\n");
  stream += "data: [DONE]\n";
  // Every split point from 0 to the full size is tried, empty reads included, together with a
  // third cut three bytes later, so CRLF endings and characters are cut everywhere.
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    // Two pieces split at a, and three pieces split at a and a little further.
    for (std::size_t b : {a, std::min(stream.size(), a + 3)}) {
      SCOPED_TRACE(testing::Message() << "split at " << a << " and " << b);
      const auto got = assemble({stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)});
      ASSERT_EQ(got.pieces, contents);
      ASSERT_EQ(got.answer, "Grüße 東京🌸!");
    }
  }
}

// Only lines starting "data: " with the space count, and leading spaces before "data" are allowed;
// comments, other fields, empty or non-JSON data, non-object events and non-string or missing
// content give nothing, an empty content string still gives a piece, and a last line without its
// end is never emitted.
TEST(StreamAssembler, OnlyWholeDataLinesCount) {
  const auto got = assemble({
      ": comment\n",
      "event: message\n",
      "data:" + data_line("no blank").substr(6),
      "   " + data_line("indented"),
      "data: \n",
      "data: not json\n",
      "data: [1,2]\n",
      data_line(""),
      R"(data: {"choices":[{"delta":{"content":7}}]})"
      "\n",
      R"(data: {"choices":[{"delta":{}}]})"
      "\n",
      data_line("last, without its end").substr(0, 40),
  });
  EXPECT_EQ(got.pieces, (std::vector<std::string>{"indented", ""}));
  EXPECT_EQ(got.answer, "indented");
}

TEST(StreamAssembler, DoneDropsTheRestOfItsReadOnly) {
  // [DONE] drops the complete lines after it in the same read, but that read's unfinished tail is
  // kept and completed by the next read, so "kept" arrives.
  const auto got = assemble({data_line("a") + "data: [DONE]\n" + data_line("dropped") + "data: {\"choi",
                             "ces\":[{\"delta\":{\"content\":\"kept\"}}]}\n" + data_line("later")});
  EXPECT_EQ(got.answer, "akeptlater");
}

// Null usages are skipped, the first non-null one is kept and later ones are ignored; with no
// usage at all the optional stays empty.
TEST(StreamAssembler, KeepsTheFirstNonNullUsage) {
  const auto got = assemble({R"(data: {"choices":[],"usage":null})"
                             "\n",
                             R"(data: {"choices":[],"usage":{"total_tokens":3}})"
                             "\n",
                             R"(data: {"choices":[{"delta":{"content":"x"}}],"usage":{"total_tokens":9}})"
                             "\n"});
  ASSERT_TRUE(got.usage);
  EXPECT_EQ(got.usage->dump(), R"({"total_tokens":3})");
  EXPECT_EQ(got.answer, "x");
  EXPECT_FALSE(assemble({data_line("y")}).usage);
}

// Repeated keys resolve to the last value as a whole-document parse would; only the first choice's
// delta content counts; usage is read only at the top level and any non-null value is kept; a
// broken event gives nothing.
TEST(StreamAssembler, EventsReadAsAWholeReadingWould) {
  struct Case {
    const char* event;
    const char* answer;
    const char* usage;  // nullptr: none kept
  } cases[] = {
      {R"({"choices":[{"delta":{"content":"a"}}],"choices":[]})", "", nullptr},
      {R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", "b", nullptr},
      {R"({"choices":[{"delta":{"content":"a"},"delta":{}}]})", "", nullptr},
      {R"({"choices":[{"delta":{"x":{"content":"no"}}},{"delta":{"content":"second"}}]})", "", nullptr},
      {R"({"choices":[[],{"delta":{"content":"no"}}]})", "", nullptr},
      {R"({"content":"top","delta":{"content":"no"}})", "", nullptr},
      {R"({"x":{"usage":{"a":1}},"choices":[{"delta":{"content":"c"}}]})", "c", nullptr},
      {R"({"usage":{"a":1},"usage":null})", "", nullptr},
      {R"({"usage":[1],"choices":[{"delta":{"content":"d"}}]})", "d", "[1]"},
      {R"({"usage":0})", "", "0"},
      {R"({"choices":[{"delta":{"content":"e"}}], "broken")", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const auto got = assemble({std::string("data: ") + c.event + "\n"});
    EXPECT_EQ(got.answer, c.answer);
    EXPECT_EQ(got.usage ? got.usage->dump() : "none", c.usage ? c.usage : "none");
  }
}

TEST(StreamAssembler, InvalidBytesBecomeReplacementCharacters) {
  // A line holding a broken character still yields its piece, with the replacement in it.
  const auto got = assemble({"data: {\"choices\":[{\"delta\":{\"content\":\"a\xFF\"}}]}\n"});
  // The invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(got.answer, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zorvek::api
