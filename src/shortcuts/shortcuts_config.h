#pragma once
// The shortcut bindings the bar sends, with their JSON reader.
#include "lib/json_read.h"

#include <map>
#include <string>

namespace zorvek {

struct ShortcutBinding {
  std::string action;
  std::string key;
  bool enabled = false;
};

// Action id → binding; other keys of the page's record (customActions) are not read.
struct ShortcutsConfig {
  std::map<std::string, ShortcutBinding> bindings;
};

// Its error is the text the dispatcher puts after "invalid args `key` for command `name`: ".
json_read::Result<ShortcutsConfig> read_shortcuts_config(const json_read::Json& v);

}  // namespace zorvek
