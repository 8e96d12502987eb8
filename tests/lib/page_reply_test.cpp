// The text a page receives for a reply: whatever bytes a native text holds, the page's bridge
// can read it (JSON.parse for a value, the text after "!" for a rejection).
#include "lib/json_text.h"
#include "lib/page_reply.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

const std::string kLatin1 =
    "{\"error\": \"quota \xE9puis\xE9"
    "e\"}";  // a Latin-1 body quoted in a message

TEST(PageReply, TextsThatAreNotUtf8ReachThePageWithReplacements) {
  Reply failed = Reply::failure("Server error (500 Internal Server Error): " + kLatin1);
  EXPECT_EQ(page_reply_text(failed),
            "!Server error (500 Internal Server Error): {\"error\": \"quota \xEF\xBF\xBDpuis\xEF\xBF\xBD"
            "e\"}");

  Reply value = Reply::success(Json{{"k\xFF", "v\xC3"}});
  EXPECT_EQ(page_reply_text(value), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");

  // A text written straight from its source is checked too; it stays JSON.
  std::string written = "[";
  json_text::append_string(written, "ok");
  written += ",\"raw \xE9\"]";
  Reply text = Reply::success_text(written);
  const std::string answer = page_reply_text(text);
  EXPECT_EQ(answer, "[\"ok\",\"raw \xEF\xBF\xBD\"]");
  EXPECT_EQ(Json::parse(answer)[1], "raw \xEF\xBF\xBD");
}

// The text goes to WebKit as a C string, which would end at a NUL.
TEST(PageReply, NulsAreWrittenSoThatWhatFollowsThemArrives) {
  Reply failed = Reply::failure(std::string("a\0b \xC3\xA9\0", 7));
  EXPECT_EQ(page_reply_text(failed), "!a\\u0000b \xC3\xA9\\u0000");

  // Raw in a text written straight from its source, a NUL inside a JSON string reads back as itself.
  Reply raw = Reply::success_text(std::string("[\"x\0y\"]", 7));
  const std::string answer = page_reply_text(raw);
  EXPECT_EQ(answer.find('\0'), std::string::npos);
  EXPECT_EQ(Json::parse(answer)[0], std::string("x\0y", 3));
}

}  // namespace
}  // namespace zorvek
