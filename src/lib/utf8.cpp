/*
 * Checks and repairs UTF-8. sequence_at measures the sequence at a text's start, first_invalid
 * finds the first bad sequence, and valid copies the text with each bad stretch replaced by
 * kReplacement. Both scans skip runs of ASCII, eight bytes at a time, before decoding.
 */
#include "lib/utf8.h"

#include <cstdint>
#include <cstring>

namespace zorvek::utf8 {

Sequence sequence_at(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {1, true};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    // A byte outside the accepted lead ranges counts as one invalid byte on its own.
    return {1, false};
  }
  for (std::size_t i = 1; i < n; ++i) {
    const bool fits = i < s.size() && (i == 1 ? (b(i) >= lo && b(i) <= hi) : (b(i) & 0xC0) == 0x80);
    // The stretch ends before the byte that doesn't fit, so that byte is examined again as a
    // start. For example, a three-byte lead followed by one fitting byte and then 'A' gives length
    // 2.
    if (!fits) return {i, false};
  }
  return {n, true};
}

namespace {

// The end of the run of ASCII bytes that starts at `i`, eight bytes at a time where it can.
std::size_t ascii_run_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // A set high bit in any of the eight bytes ends the fast loop. The byte loop then finishes the
    // run, including a tail shorter than eight.
    if (word & kHighBits) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t first_invalid(std::string_view s) {
  std::size_t i = 0;
  while ((i = ascii_run_end(s, i)) < s.size()) {
    const Sequence seq = sequence_at(s.substr(i));
    if (!seq.valid) return i;
    i += seq.length;
  }
  return s.size();
}

std::string valid(std::string_view s) {
  std::size_t i = first_invalid(s);
  // Valid input is returned as one copy without a second scan.
  if (i == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  out.append(s.substr(0, i));
  while (i < s.size()) {
    const std::size_t j = ascii_run_end(s, i);
    out.append(s.substr(i, j - i));
    if ((i = j) >= s.size()) break;
    const Sequence seq = sequence_at(s.substr(i));
    if (seq.valid)
      out.append(s.substr(i, seq.length));
    else
      out.append(kReplacement);
    i += seq.length;
  }
  return out;
}

}  // namespace zorvek::utf8
