// Base64 on arbitrary bytes: decoding never crashes, a text that decodes is the canonical
// encoding of its bytes, and any bytes encode to a text that decodes back to them.
#include "lib/base64.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto bytes = zorvek::base64::decode(text)) {
    if (zorvek::base64::encode(*bytes) != text) std::abort();
  }
  const std::string encoded = zorvek::base64::encode({data, size});
  auto back = zorvek::base64::decode(encoded);
  if (!back || back->size() != size || !std::equal(back->begin(), back->end(), data)) std::abort();
  return 0;
}
