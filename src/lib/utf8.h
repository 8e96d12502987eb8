#pragma once
// UTF-8 checks and the lossy reading of bytes as text: each invalid sequence becomes one U+FFFD,
// covering the longest start of a valid sequence, as browsers and the JSON writer do.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence at the start of a non-empty `bytes`: its length and whether it is a valid
// character. An invalid one is the bytes one replacement character covers (at least one).
struct Sequence {
  std::size_t length;
  bool valid;
};
Sequence sequence_at(std::string_view bytes);

// Where the first invalid sequence starts; the size of `bytes` when there is none.
std::size_t first_invalid(std::string_view bytes);
inline bool is_valid(std::string_view bytes) { return first_invalid(bytes) == bytes.size(); }

// The text with each invalid sequence replaced by U+FFFD.
std::string valid(std::string_view bytes);

}  // namespace zorvek::utf8
