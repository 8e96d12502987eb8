#pragma once
// The keys and values the pages save in the settings file, with their JSON reader.
#include "lib/json_read.h"

#include <string>
#include <vector>

namespace zorvek {

// One key and value of the settings file.
struct StorageItem {
  std::string key;
  std::string value;
};

// Its error is the text the dispatcher puts after "invalid args `key` for command `name`: ".
json_read::Result<std::vector<StorageItem>> read_storage_items(const json_read::Json& v);

}  // namespace zorvek
