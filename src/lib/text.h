#pragma once
// Small text helpers shared by modules that read hand-written or received text.
#include <string_view>

namespace zorvek {

// The characters C's isspace() accepts in the "C" locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";

// `text` without the leading and trailing characters found in `chars`; a view into `text`.
std::string_view trim(std::string_view text, std::string_view chars = kAsciiSpace);

}  // namespace zorvek
