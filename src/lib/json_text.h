#pragma once
// Writing JSON text directly, for results too large to build as a JSON value first.
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::json_text {

// A JSON string literal; control characters escaped, invalid UTF-8 replaced by U+FFFD (as the
// JSON writer's replace mode does).
void append_string(std::string& out, std::string_view text);
void append_integer(std::string& out, std::int64_t value);
// Shortest text that reads back as the same double; null for NaN and infinities.
void append_double(std::string& out, double value);

}  // namespace zorvek::json_text
