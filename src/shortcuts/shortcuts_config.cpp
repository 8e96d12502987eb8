/*
 * Reads the bar's JSON into ShortcutsConfig: the value must be an object whose "bindings" member
 * is itself an object, and each of its members becomes a ShortcutBinding stored under the member's
 * name. The first binding that fails to read fails the whole configuration, with that binding's
 * error.
 */
#include "shortcuts/shortcuts_config.h"

namespace zorvek {

using json_read::Json;
using json_read::Result;

namespace {

// json_read::record hands the lambda each field's index in kFields, so index 2, enabled, falls to
// the default case.
Result<ShortcutBinding> read_binding(const Json& v) {
  static constexpr std::array<const char*, 3> kFields = {"action", "key", "enabled"};
  using json_read::take;
  return json_read::record<ShortcutBinding>(v, "struct ShortcutBinding", kFields,
                                            [](ShortcutBinding& b, std::size_t i, const Json& f) {
                                              switch (i) {
                                                case 0: return take(json_read::string(f), b.action);
                                                case 1: return take(json_read::string(f), b.key);
                                                default: return take(json_read::boolean(f), b.enabled);
                                              }
                                            });
}

}  // namespace

Result<ShortcutsConfig> read_shortcuts_config(const Json& v) {
  if (!v.is_object()) return Result<ShortcutsConfig>::fail(json_read::invalid_type(v, "struct ShortcutsConfig"));
  auto bindings = json_read::field(v, "bindings");
  if (!bindings.ok()) return Result<ShortcutsConfig>::fail(bindings.error());
  if (!bindings.value().is_object())
    return Result<ShortcutsConfig>::fail(json_read::invalid_type(bindings.value(), "a map"));
  ShortcutsConfig out;
  // The map key is the JSON member name, not the binding's own action field.
  for (const auto& [id, raw] : bindings.value().items()) {
    auto b = read_binding(raw);
    if (!b.ok()) return Result<ShortcutsConfig>::fail(b.error());
    out.bindings.emplace(id, std::move(b.value()));
  }
  return out;
}

}  // namespace zorvek
