#pragma once
// Turns the bytes of a hosted chat answer, as the network delivers them, into answer pieces:
// bytes are split into lines first and each whole line is decoded, so a character whose bytes
// arrive in two reads comes out whole. Only "data: " lines count; "[DONE]" ends the lines of
// its read; the first non-null "usage" member is kept.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::api {

class StreamAssembler {
 public:
  using PieceSink = std::function<void(const std::string& piece)>;
  explicit StreamAssembler(PieceSink sink) : sink_(std::move(sink)) {}

  void feed(std::string_view bytes);

  const std::string& answer() const { return answer_; }
  const std::optional<nlohmann::ordered_json>& usage() const { return usage_; }

 private:
  // False when the line was "[DONE]".
  bool take_line(std::string_view line);

  PieceSink sink_;
  std::string partial_;  // bytes of a line whose end has not arrived
  std::string answer_;
  std::optional<nlohmann::ordered_json> usage_;
};

}  // namespace zorvek::api
