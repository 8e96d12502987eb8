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

  // Valid texts pass unchanged, NULs and all.
  Reply nul = Reply::failure(std::string("a\0b \xC3\xA9", 6));
  EXPECT_EQ(page_reply_text(nul), std::string("!a\0b \xC3\xA9", 7));
}

TEST(PageReply, ARejectionOfAValueCallKeepsWhatFollowsANul) {
  EXPECT_EQ(page_error_text(std::string("before\0after \xE9", 14)), "before\\u0000after \xEF\xBF\xBD");
}

}  // namespace
}  // namespace zorvek
