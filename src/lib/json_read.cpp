/*
 * Reads JSON values into typed results and writes the refusal texts the pages see. describe names
 * a value's kind, with the value itself for scalars, and invalid_type frames it with what was
 * expected. Each reader checks the JSON kind first, and the integer readers also check the range
 * of the target type. A list read stops at the first item that does not fit.
 */
#include "lib/json_read.h"

#include <cmath>
#include <limits>

namespace zorvek::json_read {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // dump keeps the quotes and escapes, so the string x is described as string "x".
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& v, const std::string& expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

Result<std::string> string(const Json& v) {
  if (!v.is_string()) return Result<std::string>::fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<bool> boolean(const Json& v) {
  if (!v.is_boolean()) return Result<bool>::fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

namespace {

// Whole numbers only; a float or a value out of range is refused, as an integer parameter must be.
template <class T>
Result<T> integer(const Json& v, const char* name) {
  // Signed and unsigned storage are both tried; a float falls through to the type error even when
  // whole, e.g. "invalid type: floating point `5.0`, expected i32".
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // Only the upper bound can fail here: for i32, 3000000000 gives "invalid value: integer
    // `3000000000`, expected i32".
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return Result<T>::fail("invalid value: integer `" + std::to_string(n) + "`, expected " + name);
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // The lower bound refuses negatives for the unsigned types, e.g. -1 for u32; the upper bound
    // is compared in unsigned form, and only for positive n, because the maximum of std::uint64_t
    // has no signed form.
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return Result<T>::fail("invalid value: integer `" + std::to_string(n) + "`, expected " + name);
    return static_cast<T>(n);
  }
  return Result<T>::fail(invalid_type(v, name));
}

}  // namespace

Result<std::int32_t> i32(const Json& v) { return integer<std::int32_t>(v, "i32"); }
Result<std::uint32_t> u32(const Json& v) { return integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> u64(const Json& v) { return integer<std::uint64_t>(v, "u64"); }
// Same range as u64; only the name in the message differs.
Result<std::uint64_t> usize(const Json& v) { return integer<std::uint64_t>(v, "usize"); }

Result<double> f64(const Json& v) {
  // Any number is accepted, integers included, and is converted to double.
  if (!v.is_number()) return Result<double>::fail(invalid_type(v, "f64"));
  return v.get<double>();
}

Result<float> f32(const Json& v) {
  if (!v.is_number()) return Result<float>::fail(invalid_type(v, "f32"));
  return static_cast<float>(v.get<double>());
}

Result<std::vector<std::string>> string_list(const Json& v) {
  if (!v.is_array()) return Result<std::vector<std::string>>::fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto s = string(item);
    // The first item that is not a string ends the read with that item's own message, which does
    // not name its position.
    if (!s.ok()) return Result<std::vector<std::string>>::fail(s.error());
    out.push_back(std::move(s.value()));
  }
  return out;
}

Result<Json> field(const Json& record, const char* name) {
  auto it = record.find(name);
  // Only a missing key is refused; the value found is returned as it is, null included, for the
  // caller to read.
  if (it == record.end()) return Result<Json>::fail(std::string("missing field `") + name + "`");
  return *it;
}

}  // namespace zorvek::json_read
