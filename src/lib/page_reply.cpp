#include "lib/page_reply.h"

#include "lib/utf8.h"

namespace zorvek {

std::string page_reply_text(Reply& reply) {
  if (!reply.ok()) return "!" + utf8::valid(reply.error());
  // A value written by the JSON writer is valid already; a text written straight from its source
  // is checked (at memory speed while it is ASCII) and mended only when needed. Inside a JSON
  // text invalid bytes can stand only in strings, so the mended text is still JSON.
  std::string text = reply.take_json_text();
  if (!utf8::is_valid(text)) text = utf8::valid(text);
  return text;
}

std::string page_error_text(const std::string& error) {
  std::string text;
  for (char c : utf8::valid(error)) text += c == '\0' ? std::string("\\u0000") : std::string(1, c);
  return text;
}

}  // namespace zorvek
