#pragma once
// What a page receives for a command, as one text. Whatever bytes a native text holds (an error
// body in Latin-1, a damaged file, a message of a library quoting its input), the page can read
// it: invalid UTF-8 is replaced by U+FFFD. WebKit turns a text that is not UTF-8 into an empty
// string, which the page could neither parse nor show.
#include "lib/reply.h"

#include <string>

namespace zorvek {

// The value's JSON text, or "!" and the error text (no JSON text starts with "!"). The text is
// handed to WebKit as a C string, which ends at its first NUL: each NUL is written as the six
// characters \u0000, which in a JSON string is the NUL itself and in an error text shows where
// it was.
// Spends the reply.
std::string page_reply_text(Reply& reply);

}  // namespace zorvek
