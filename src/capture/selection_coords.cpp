/*
 * Reads a SelectionCoords record from JSON, taking each of its four fields as an unsigned 32-bit
 * value.
 */
#include "capture/selection_coords.h"

namespace zorvek {

json_read::Result<SelectionCoords> read_selection_coords(const json_read::Json& v) {
  static constexpr std::array<const char*, 4> kFields = {"x", "y", "width", "height"};
  return json_read::record<SelectionCoords>(v, "struct SelectionCoords", kFields,
                                            [](SelectionCoords& c, std::size_t i, const json_read::Json& f) {
                                              // The slots follow the order of kFields, so index i
                                              // fills the field that kFields[i] names.
                                              std::uint32_t* slots[] = {&c.x, &c.y, &c.width, &c.height};
                                              return json_read::take(json_read::u32(f), *slots[i]);
                                            });
}

}  // namespace zorvek
