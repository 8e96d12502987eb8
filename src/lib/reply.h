#pragma once
// What a command answers: a JSON value, or a plain text that rejects the page's call.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace zorvek {

using Json = nlohmann::ordered_json;  // keeps key order as written

class Reply {
 public:
  static Reply success(Json value = nullptr) { return Reply(true, std::move(value), {}); }
  static Reply failure(std::string message) { return Reply(false, nullptr, std::move(message)); }

  bool ok() const { return ok_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  Reply(bool ok, Json value, std::string error)
      : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace zorvek
