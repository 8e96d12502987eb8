#include "lib/page_reply.h"

#include "lib/utf8.h"

#include <cstring>

namespace zorvek {

namespace {

// The JSON writers escape every control character, so in practice only error texts hold a NUL.
void escape_nuls(std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* first = static_cast<const char*>(std::memchr(begin, '\0', text.size()));
  if (!first) return;
  std::string escaped(begin, first);
  for (const char* p = first; p != end; ++p) {
    if (*p == '\0')
      escaped += "\\u0000";
    else
      escaped += *p;
  }
  text = std::move(escaped);
}

}  // namespace

std::string page_reply_text(Reply& reply) {
  std::string text;
  if (!reply.ok()) {
    text = "!" + utf8::valid(reply.error());
  } else {
    // A value written by the JSON writer is valid already; a text written straight from its
    // source is checked (at memory speed while it is ASCII) and mended only when needed. Inside a
    // JSON text invalid bytes can stand only in strings, so the mended text is still JSON.
    text = reply.take_json_text();
    if (!utf8::is_valid(text)) text = utf8::valid(text);
  }
  escape_nuls(text);
  return text;
}

}  // namespace zorvek
