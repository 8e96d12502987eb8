// The script that hands an event to a page: whatever the payload holds, it stays a JS literal
// that reads back as the same value.
#include "lib/events.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

// The object inside "window.__zorvekEvent && window.__zorvekEvent(...);".
Json message_of(const std::string& script) {
  const std::string head = "window.__zorvekEvent && window.__zorvekEvent(";
  EXPECT_TRUE(script.starts_with(head)) << script;
  EXPECT_TRUE(script.ends_with(");")) << script;
  return Json::parse(script.substr(head.size(), script.size() - head.size() - 2));
}

TEST(PageEventScript, EveryPayloadReadsBackUnchanged) {
  const Json payloads[] = {
      "plain",
      "quote \" backslash \\ newline \n tab \t",
      "</script><script>alert(1)</script>",
      "Grüße 東京 🌸",
      "line\u2028separator",
      "",
      nullptr,
      Json::parse(R"({"a":[1,2.5,true,null],"b":"x"})"),
      42,
  };
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload.dump());
    const Json m = message_of(page_event_script("chat_stream_chunk", payload, nullptr));
    EXPECT_EQ(m["event"], "chat_stream_chunk");
    EXPECT_EQ(m["payload"], payload);
    EXPECT_FALSE(m.contains("stream"));
  }
  const Json tagged = message_of(page_event_script("chat_stream_complete", "all", "hosted_1_\"x\""));
  EXPECT_EQ(tagged["stream"], "hosted_1_\"x\"");
  // Invalid UTF-8 in a payload becomes U+FFFD instead of breaking the script.
  EXPECT_EQ(message_of(page_event_script("e", std::string("a\xFF"), nullptr))["payload"], "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zorvek
