/*
 * Trims characters of a chosen set from both ends of a text, returning a view into it.
 */
#include "lib/text.h"

namespace zorvek {

std::string_view trim(std::string_view text, std::string_view chars) {
  const auto begin = text.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(chars) - begin + 1);
}

}  // namespace zorvek
