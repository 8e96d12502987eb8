#pragma once
// Typed reads of JSON values with the messages the pages see when an argument does not fit,
// e.g. "invalid type: string \"x\", expected i32".
#include <nlohmann/json.hpp>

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
  struct Error { std::string why; };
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

}  // namespace zorvek::json_read
