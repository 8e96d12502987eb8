#pragma once
// What a command is to the dispatcher: its name, whether it runs at once on the calling thread
// (sync) or as a task (async), and the argument keys with their types. Each feature declares its
// own commands beside their handlers.
#include "lib/json_read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

enum class Mode { Sync, Async };

enum class ParamType {
  Text,
  Bool,
  I32,
  U32,
  F64,
  TextList,
  AnyJson,
  Custom,  // a feature's own kind, checked by the parameter's `check`
};

// Checks a value of a custom kind: the reason it is refused (the text after "invalid args `key`
// for command `name`: "), or nothing when it fits.
using ArgCheck = std::optional<std::string> (*)(const json_read::Json& value);

struct Param {
  std::string_view key;
  ParamType type;
  bool optional = false;     // may be missing or null
  ArgCheck check = nullptr;  // for ParamType::Custom
};

// Names and keys are string literals: the dispatcher keeps the views.
struct CommandDecl {
  std::string_view name;
  Mode mode;
  std::vector<Param> params;
};

// A check that reads the value with a feature's reader (a function returning json_read::Result)
// and keeps the reader's error text.
template <auto Read>
std::optional<std::string> check_by_reading(const json_read::Json& value) {
  auto read = Read(value);
  if (read.ok()) return std::nullopt;
  return read.error();
}

// A parameter holding one of a feature's records; the handler reads it with
// CommandArgs::record<Read>.
template <auto Read>
Param record_param(std::string_view key, bool optional = false) {
  return Param{key, ParamType::Custom, optional, &check_by_reading<Read>};
}

}  // namespace zorvek
