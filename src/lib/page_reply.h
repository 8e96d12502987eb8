#pragma once
// What a page receives for a command, as one text. Whatever bytes a native text holds (an error
// body in Latin-1, a damaged file, a message of a library quoting its input), the page can read
// it: invalid UTF-8 is replaced by U+FFFD. WebKit turns a text that is not UTF-8 into an empty
// string, which the page could neither parse nor show.
#include "lib/reply.h"

#include <string>

namespace zorvek {

// For a call the page sent as text: the value's JSON text, or "!" and the error text (no JSON
// text starts with "!"), NULs included. Spends the reply.
std::string page_reply_text(Reply& reply);

// For a call the page sent as a JS value, whose promise is rejected with this text: WebKit takes
// it up to its first NUL, so each NUL is written as the six characters \u0000.
std::string page_error_text(const std::string& error);

}  // namespace zorvek
