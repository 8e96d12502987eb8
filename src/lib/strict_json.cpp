/*
 * Parses JSON while refusing repeated member names, and reads typed members of records, reporting
 * every fault as ParseError. parse keeps one set of names per open object through the library's
 * parse callback and throws at the first repeat. The member readers find the key, apply the
 * matching json_read reader, and add the field name to its error text.
 */
#include "lib/strict_json.h"

#include <limits>
#include <set>
#include <vector>

namespace zorvek::strict_json {

Json parse(std::string_view text, std::initializer_list<std::string_view> listed) {
  std::vector<std::set<std::string>> seen;  // member names of each open object
  // With an empty list every name counts; otherwise only the listed names do.
  auto counts = [&listed](const std::string& name) {
    if (listed.size() == 0) return true;
    for (auto l : listed)
      if (l == name) return true;
    return false;
  };
  auto refuse_duplicates = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      // One set per nesting level, so a name repeated in a different or nested object is not a
      // duplicate; {"a":{"a":1}} is accepted.
      case Json::parse_event_t::object_start: seen.emplace_back(); break;
      case Json::parse_event_t::object_end: seen.pop_back(); break;
      case Json::parse_event_t::key:
        if (counts(parsed.get_ref<const std::string&>()) && !seen.back().insert(parsed.get<std::string>()).second)
          throw ParseError("duplicate field `" + parsed.get<std::string>() + "`");
        break;
      default: break;
    }
    return true;
  };
  try {
    // Library faults such as syntax errors are rethrown as ParseError. The callback's own
    // ParseError is not a Json::exception, so it passes through unchanged.
    return Json::parse(text.begin(), text.end(), refuse_duplicates);
  } catch (const Json::exception& e) {
    throw ParseError(e.what());
  }
}

namespace {

const Json* member(const Json& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

const Json& required(const Json& record, const char* key) {
  const Json* v = member(record, key);
  if (!v) throw ParseError(std::string("missing field `") + key + "`");
  return *v;
}

template <class T>
T take(const json_read::Result<T>& r, const char* key) {
  // Adds the member name to the reader's text, giving for example "... at field `url`".
  if (!r.ok()) throw ParseError(r.error() + " at field `" + key + "`");
  return r.value();
}

}  // namespace

const Json& object(const Json& v, const char* what) {
  if (!v.is_object()) throw ParseError(json_read::invalid_type(v, what));
  return v;
}

std::string text(const Json& record, const char* key) { return take(json_read::string(required(record, key)), key); }

std::optional<std::string> optional_text(const Json& record, const char* key) {
  const Json* v = member(record, key);
  if (!v || v->is_null()) return std::nullopt;
  return take(json_read::string(*v), key);
}

bool boolean(const Json& record, const char* key) { return take(json_read::boolean(required(record, key)), key); }

std::int32_t i32(const Json& record, const char* key) { return take(json_read::i32(required(record, key)), key); }

std::optional<std::int64_t> optional_i64(const Json& record, const char* key) {
  const Json* v = member(record, key);
  if (!v || v->is_null()) return std::nullopt;
  // Accepts any integer that fits int64. Unsigned values above its maximum, floats and every other
  // type are refused.
  if (v->is_number_integer() &&
      !(v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
    return v->get<std::int64_t>();
  throw ParseError(json_read::invalid_type(*v, "i64") + " at field `" + key + "`");
}

const Json& array(const Json& record, const char* key) {
  const Json& v = required(record, key);
  if (!v.is_array()) throw ParseError(json_read::invalid_type(v, "a sequence") + " at field `" + key + "`");
  return v;
}

// A missing or null member gives one shared empty array; any other non-array value still throws
// through array().
const Json& optional_array(const Json& record, const char* key) {
  static const Json kEmpty = Json::array();
  const Json* v = member(record, key);
  if (!v || v->is_null()) return kEmpty;
  return array(record, key);
}

}  // namespace zorvek::strict_json
