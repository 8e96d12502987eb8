/*
 * Turns JSON sent by the pages into native records, and writes VadConfig back as JSON. Fixed
 * records go through read_record, which accepts an object keyed by field name or an array of
 * exactly the right length. For each field position, read_record calls a per-record lambda, which
 * picks the json_read reader for that position. take() then stores the value, or hands back the
 * reader's error text. The first failing field stops the read, and its text becomes the whole
 * error. Maps and lists of records loop over their entries and reuse the same path.
 */
#include "lib/shared_types.h"

#include <array>

namespace zorvek {

using json_read::Result;

namespace {

// Reads a record given either as an object (by key) or as an array (by position), the two forms
// the pages may send. `fields` lists the keys in positional order.
template <class T, std::size_t N, class Assign>
Result<T> read_record(const Json& v, const char* record_name, const std::array<const char*, N>& fields,
                      Assign assign) {
  // On success every field has been assigned, since each of the N positions is visited.
  T out{};
  if (v.is_object() || v.is_array()) {
    // An array needs exactly N elements. For example, [1,2,3] as SelectionCoords fails with
    // "invalid length 3, expected struct SelectionCoords with 4 elements". An object may carry
    // extra keys, which are ignored.
    if (v.is_array() && v.size() != N)
      return Result<T>::fail("invalid length " + std::to_string(v.size()) + ", expected " + record_name + " with " +
                             std::to_string(N) + " elements");
    for (std::size_t i = 0; i < N; ++i) {
      const Json* value = nullptr;
      if (v.is_object()) {
        auto it = v.find(fields[i]);
        // Keys are checked in the order of `fields`, so when two are missing the one listed first
        // is reported.
        if (it == v.end()) return Result<T>::fail(std::string("missing field `") + fields[i] + "`");
        value = &*it;
      } else {
        value = &v[i];
      }
      // An empty string means the field was stored; any other text is the error.
      std::string err = assign(out, i, *value);
      if (!err.empty()) return Result<T>::fail(err);
    }
    return out;
  }
  // Reached for any value that is neither an object nor an array, such as null or a number.
  return Result<T>::fail(json_read::invalid_type(v, std::string(record_name)));
}

// Adapts a json_read result to the lambda's contract: it returns empty after copying the value, or
// returns the reader's error.
template <class R, class Field>
std::string take(const R& r, Field& into) {
  if (!r.ok()) return r.error();
  into = r.value();
  return {};
}

}  // namespace

Result<VadConfig> read_vad_config(const Json& v) {
  static constexpr std::array<const char*, 9> kFields = {
      "enabled", "hop_size", "sensitivity_rms", "peak_threshold", "silence_chunks", "min_speech_chunks",
      "pre_speech_chunks", "noise_gate_threshold", "max_recording_duration_secs"};
  // The case index is the position in kFields, so the switch and the list must keep the same
  // order; array input relies on it too.
  return read_record<VadConfig>(v, "struct VadConfig", kFields, [](VadConfig& c, std::size_t i, const Json& f) {
    switch (i) {
      case 0: return take(json_read::boolean(f), c.enabled);
      case 1: return take(json_read::usize(f), c.hop_size);
      case 2: return take(json_read::f32(f), c.sensitivity_rms);
      case 3: return take(json_read::f32(f), c.peak_threshold);
      case 4: return take(json_read::usize(f), c.silence_chunks);
      case 5: return take(json_read::usize(f), c.min_speech_chunks);
      case 6: return take(json_read::usize(f), c.pre_speech_chunks);
      case 7: return take(json_read::f32(f), c.noise_gate_threshold);
      default: return take(json_read::u64(f), c.max_recording_duration_secs);
    }
  });
}

// Uses the same keys that read_vad_config expects, so this output reads back through its object
// form.
Json to_json(const VadConfig& c) {
  Json j = Json::object();
  j["enabled"] = c.enabled;
  j["hop_size"] = c.hop_size;
  j["sensitivity_rms"] = c.sensitivity_rms;
  j["peak_threshold"] = c.peak_threshold;
  j["silence_chunks"] = c.silence_chunks;
  j["min_speech_chunks"] = c.min_speech_chunks;
  j["pre_speech_chunks"] = c.pre_speech_chunks;
  j["noise_gate_threshold"] = c.noise_gate_threshold;
  j["max_recording_duration_secs"] = c.max_recording_duration_secs;
  return j;
}

Result<SelectionCoords> read_selection_coords(const Json& v) {
  static constexpr std::array<const char*, 4> kFields = {"x", "y", "width", "height"};
  return read_record<SelectionCoords>(v, "struct SelectionCoords", kFields,
                                      [](SelectionCoords& c, std::size_t i, const Json& f) {
                                        // The slots follow the order of kFields. Each value must
                                        // be readable as u32.
                                        std::uint32_t* slots[] = {&c.x, &c.y, &c.width, &c.height};
                                        return take(json_read::u32(f), *slots[i]);
                                      });
}

namespace {

Result<ShortcutBinding> read_binding(const Json& v) {
  static constexpr std::array<const char*, 3> kFields = {"action", "key", "enabled"};
  return read_record<ShortcutBinding>(v, "struct ShortcutBinding", kFields,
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
  // Only an object is accepted here, not an array, and no key other than bindings is read.
  if (!v.is_object()) return Result<ShortcutsConfig>::fail(json_read::invalid_type(v, "struct ShortcutsConfig"));
  auto bindings = json_read::field(v, "bindings");
  if (!bindings.ok()) return Result<ShortcutsConfig>::fail(bindings.error());
  if (!bindings.value().is_object())
    return Result<ShortcutsConfig>::fail(json_read::invalid_type(bindings.value(), "a map"));
  ShortcutsConfig out;
  // Each entry's key becomes the map key, and its value may be a binding as an object or as an
  // array. std::map sorts the keys, so the page's key order is not kept.
  for (const auto& [id, raw] : bindings.value().items()) {
    auto b = read_binding(raw);
    if (!b.ok()) return Result<ShortcutsConfig>::fail(b.error());
    out.bindings.emplace(id, std::move(b.value()));
  }
  return out;
}

Result<std::vector<StorageItem>> read_storage_items(const Json& v) {
  // An empty array gives an empty list; one bad item fails the whole list.
  if (!v.is_array()) return Result<std::vector<StorageItem>>::fail(json_read::invalid_type(v, "a sequence"));
  static constexpr std::array<const char*, 2> kFields = {"key", "value"};
  std::vector<StorageItem> out;
  for (const auto& raw : v) {
    auto item = read_record<StorageItem>(raw, "struct StorageItem", kFields,
                                         [](StorageItem& s, std::size_t i, const Json& f) {
                                           // Both fields are strings, so the index only chooses
                                           // which member receives the value.
                                           return take(json_read::string(f), i == 0 ? s.key : s.value);
                                         });
    if (!item.ok()) return Result<std::vector<StorageItem>>::fail(item.error());
    out.push_back(std::move(item.value()));
  }
  return out;
}

}  // namespace zorvek
