/*
 * Reads a JSON array into StorageItem values, one two-string record per element, and stops at the
 * first element that fails, returning that element's error unchanged.
 */
#include "storage/storage_items.h"

namespace zorvek {

using json_read::Json;
using json_read::Result;

Result<std::vector<StorageItem>> read_storage_items(const Json& v) {
  if (!v.is_array()) return Result<std::vector<StorageItem>>::fail(json_read::invalid_type(v, "a sequence"));
  static constexpr std::array<const char*, 2> kFields = {"key", "value"};
  std::vector<StorageItem> out;
  for (const auto& raw : v) {
    // Index 0 of kFields fills key and any other index fills value, so the lambda depends on the
    // field list holding exactly these two names in this order.
    auto item = json_read::record<StorageItem>(raw, "struct StorageItem", kFields,
                                               [](StorageItem& s, std::size_t i, const Json& f) {
                                                 return json_read::take(json_read::string(f), i == 0 ? s.key : s.value);
                                               });
    if (!item.ok()) return Result<std::vector<StorageItem>>::fail(item.error());
    out.push_back(std::move(item.value()));
  }
  return out;
}

}  // namespace zorvek
