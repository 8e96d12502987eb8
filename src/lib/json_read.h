#pragma once
// Typed reads of JSON values with the messages the pages see when an argument does not fit,
// e.g. "invalid type: string \"x\", expected i32".
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zorvek::json_read {

using Json = nlohmann::ordered_json;  // keeps key order as written

// A read value or the reason it could not be read.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  static Result fail(std::string why) { return Result(Error{std::move(why)}); }
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).why; }

 private:
  struct Error {
    std::string why;
  };
  explicit Result(Error e) : v_(std::move(e)) {}
  std::variant<T, Error> v_;
};

// How a JSON value is described in a type error ("string \"x\"", "integer `5`", "map").
std::string describe(const Json& v);
std::string invalid_type(const Json& v, const std::string& expected);

Result<std::string> string(const Json& v);
Result<bool> boolean(const Json& v);
Result<std::int32_t> i32(const Json& v);
Result<std::uint32_t> u32(const Json& v);
Result<std::uint64_t> u64(const Json& v);
Result<std::uint64_t> usize(const Json& v);
Result<double> f64(const Json& v);
Result<float> f32(const Json& v);
Result<std::vector<std::string>> string_list(const Json& v);

// A required field of a record: "missing field `name`" when absent.
Result<Json> field(const Json& record, const char* name);

// Reads a record given either as an object (by key) or as an array (by position), the two forms
// the pages may send. `fields` lists the keys in positional order; `assign(out, i, value)` reads
// field i into `out` and returns the refusal's text, or an empty text when it fits.
template <class T, std::size_t N, class Assign>
Result<T> record(const Json& v, const char* record_name, const std::array<const char*, N>& fields, Assign assign) {
  T out{};
  if (v.is_object() || v.is_array()) {
    if (v.is_array() && v.size() != N)
      return Result<T>::fail("invalid length " + std::to_string(v.size()) + ", expected " + record_name + " with " +
                             std::to_string(N) + " elements");
    for (std::size_t i = 0; i < N; ++i) {
      const Json* value = nullptr;
      if (v.is_object()) {
        auto it = v.find(fields[i]);
        if (it == v.end()) return Result<T>::fail(std::string("missing field `") + fields[i] + "`");
        value = &*it;
      } else {
        value = &v[i];
      }
      std::string err = assign(out, i, *value);
      if (!err.empty()) return Result<T>::fail(err);
    }
    return out;
  }
  return Result<T>::fail(invalid_type(v, std::string(record_name)));
}

// For an `assign` of record(): stores a read value, or gives the read's refusal.
template <class R, class Field>
std::string take(const R& read, Field& into) {
  if (!read.ok()) return read.error();
  into = read.value();
  return {};
}

}  // namespace zorvek::json_read
