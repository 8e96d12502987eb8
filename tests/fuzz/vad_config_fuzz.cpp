// The voice-detector settings reader on arbitrary JSON: it never crashes, and settings it
// accepts write to JSON that reads back to the same settings.
#include "speaker/commands/vad_config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Json = zorvek::json_read::Json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  auto config = zorvek::read_vad_config(value);
  if (!config.ok()) {
    if (config.error().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  auto again = zorvek::read_vad_config(zorvek::to_json(config.value()));
  if (!again.ok() || !(again.value() == config.value())) std::abort();
  return 0;
}
