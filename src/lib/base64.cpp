/*
 * Converts between bytes and standard padded base64 text. encode writes each group of 3 bytes as 4
 * characters and pads the last group with '='. decode goes the other way through a 256-entry
 * reverse table built at compile time, and refuses any text that encode could not have produced.
 */
#include "lib/base64.h"

#include <array>

namespace zorvek::base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte starts at -1, which decode treats as a character outside the alphabet, '=' included;
// only the 64 alphabet characters get their index.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}
constexpr auto kReverse = make_reverse();
}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 8 characters, and no bytes
  // give an empty text.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  // Written through a raw pointer: large WAVs and screenshots pass through here.
  char* o = out.data();
  const std::uint8_t* in = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = kAlphabet[(n >> 6) & 63];
    o[3] = kAlphabet[n & 63];
    o += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // The one or two leftover bytes sit in the top bits of n; for the single byte "M" (0x4D) the
    // output is "TQ==".
    std::uint32_t n = std::uint32_t{in[whole]} << 16;
    if (rest == 2) n |= std::uint32_t{in[whole + 1]} << 8;
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding counts only in the last group, and a '=' in third place counts only when the fourth
    // is '=' too; any other '=' fails the reverse-table lookup and refuses the text.
    if (last) pad = (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=');
    std::uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (k >= 4 - pad) {
        n <<= 6;
        continue;
      }
      const int v = kReverse[static_cast<unsigned char>(c)];
      if (v < 0) return std::nullopt;
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    // Canonical form: the bits under the padding must be zero.
    if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF))) return std::nullopt;
    // For "QQ==", n is 0x410000: the one byte kept is 0x41, and pad 2 drops the two zero bytes
    // below it.
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace zorvek::base64
