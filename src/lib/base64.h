#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), as the pages and the providers expect it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
// Nothing when the text is not canonical padded base64 (wrong length, stray characters,
// non-zero padding bits).
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace zorvek::base64
