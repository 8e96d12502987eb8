#pragma once
// Reads the JSON text of a bridge message, {"cmd": "<name>", "args": {...}}. The text comes from
// page script, which is untrusted: reading takes time linear in its size whatever its shape (the
// ordered JSON type's own reader looks every key up by linear search, so an object of N keys
// costs N²), and texts above a size or a nesting depth are refused before they cost memory or
// stack.
#include "lib/json_read.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek {

using Json = nlohmann::ordered_json;

struct MessageLimits {
  std::size_t max_bytes = std::size_t{64} << 20;
  std::size_t max_depth = 256;
};

// Parses `text` as one JSON value into the ordered type: keys keep the order they were written
// in, and a repeated key keeps its first place and takes its last value.
json_read::Result<Json> parse_untrusted_json(std::string_view text, const MessageLimits& limits = {});

struct CommandMessage {
  std::string cmd;
  Json args;  // an empty object when the message has none
};

json_read::Result<CommandMessage> read_command_message(std::string_view text, const MessageLimits& limits = {});

// The texts a page is told.
std::string message_too_large_text(std::size_t size, std::size_t limit);
inline constexpr std::string_view kInvalidMessageText = "invalid command message: expected {cmd, args}";

}  // namespace zorvek
