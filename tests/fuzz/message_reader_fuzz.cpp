// The bridge's message reader on arbitrary bytes: it never crashes, agrees with the ordered JSON
// type's own reader wherever that one is quick enough to ask, and what it reads writes back to
// text that reads back to the same value.
#include "lib/message_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using zorvek::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zorvek::MessageLimits limits;
  limits.max_bytes = 1 << 16;
  limits.max_depth = 64;

  (void)zorvek::read_command_message(text, limits);
  auto ours = zorvek::parse_untrusted_json(text, limits);

  // The reference: fine on small inputs; its own recursion is not tried beyond our depth.
  if (size <= 4096) {
    const Json reference = Json::parse(text.begin(), text.end(), nullptr, false);
    if (ours.ok() && (reference.is_discarded() || reference != ours.value())) std::abort();
    if (!ours.ok() && !reference.is_discarded() && ours.error().find("nested more than") == std::string::npos)
      std::abort();
  }
  if (ours.ok()) {
    const std::string written = ours.value().dump(-1, ' ', false, Json::error_handler_t::replace);
    zorvek::MessageLimits unbounded = limits;
    unbounded.max_bytes = written.size();
    auto again = zorvek::parse_untrusted_json(written, unbounded);
    if (!again.ok()) std::abort();
    // Invalid UTF-8 is replaced when written, so only valid texts must come back unchanged.
    if (written == ours.value().dump() && again.value() != ours.value()) std::abort();
  }
  return 0;
}
