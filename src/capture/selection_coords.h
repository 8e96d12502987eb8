#pragma once
// The area the pages send for an area capture, with its JSON reader.
#include "lib/json_read.h"

#include <cstdint>

namespace zorvek {

// An area selected on one monitor, in physical pixels of that monitor's image.
struct SelectionCoords {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Its error is the text the dispatcher puts after "invalid args `key` for command `name`: ".
json_read::Result<SelectionCoords> read_selection_coords(const json_read::Json& v);

}  // namespace zorvek
