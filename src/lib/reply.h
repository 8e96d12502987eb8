#pragma once
// What a command answers: a JSON value, or a plain text that rejects the page's call.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace zorvek {

using Json = nlohmann::ordered_json;  // keeps key order as written

class Reply {
 public:
  static Reply success(Json value = nullptr) { return Reply(true, std::move(value), {}, {}); }
  // A success whose value is already written as JSON text (large results are written straight
  // from their source instead of being built as a value first).
  static Reply success_text(std::string json_text) { return Reply(true, nullptr, {}, std::move(json_text)); }
  static Reply failure(std::string message) { return Reply(false, nullptr, std::move(message), {}); }

  bool ok() const { return ok_; }
  // The value; read from the JSON text on first use when the reply was made from text.
  const Json& value() const {
    if (text_) {
      value_ = Json::parse(*text_);
      text_.reset();
    }
    return value_;
  }
  // The value as JSON text; invalid UTF-8 in strings becomes U+FFFD.
  std::string json_text() const {
    if (text_) return *text_;
    return value_.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  // The same, moved out when the reply was made from text: a large reply is not copied on its
  // way out. The reply is spent afterwards.
  std::string take_json_text() {
    if (!text_) return json_text();
    std::string text = std::move(*text_);
    text_.reset();
    return text;
  }
  const std::string& error() const { return error_; }

 private:
  Reply(bool ok, Json value, std::string error, std::optional<std::string> text)
      : ok_(ok), value_(std::move(value)), error_(std::move(error)), text_(std::move(text)) {}
  bool ok_;
  mutable Json value_;
  std::string error_;
  mutable std::optional<std::string> text_;
};

}  // namespace zorvek
