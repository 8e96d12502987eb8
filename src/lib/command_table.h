#pragma once
// The fixed table of the program's own commands: name, whether it runs at once on the calling
// thread (sync) or as a task (async), and the argument keys with their types.
#include <span>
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
  OverlayLayout,
  VadConfig,
  ShortcutsConfig,
  SelectionCoords,
  StorageItems,
};

struct Param {
  std::string_view key;
  ParamType type;
  bool optional = false;  // may be missing or null
};

struct CommandEntry {
  std::string_view name;
  Mode mode;
  std::vector<Param> params;
};

// All commands, in table order.
std::span<const CommandEntry> command_table();

// The entry for a name (exact, case-sensitive), or nullptr.
const CommandEntry* find_command(std::string_view name);

}  // namespace zorvek
