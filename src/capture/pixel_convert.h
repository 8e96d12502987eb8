#pragma once
// X server pixels (blue, green, red, unused) to PNG pixels (red, green, blue, alpha).
#include <cstdint>

namespace zorvek::capture {

// `width` pixels from `bgrx` to `rgba`; the unused byte is ignored and alpha is always opaque.
void bgrx_to_rgba_row(const std::uint8_t* bgrx, std::uint8_t* rgba, std::uint32_t width);

}  // namespace zorvek::capture
