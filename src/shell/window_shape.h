#pragma once
// The outline of a window made of rounded rectangles (a page's surfaces), as the pixel rows a
// window system's shape takes: without a compositing manager, a see-through window can only be
// cut to its outline, so its corners and the room between its surfaces show the desktop.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvek {

using Json = nlohmann::ordered_json;

// In the page's logical pixels; `radius` rounds every corner.
struct RoundedRect {
  double x = 0, y = 0, width = 0, height = 0, radius = 0;
};

// Whole physical pixels, for the window system.
struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The pixels whose centres lie inside one of `rects` scaled by `scale` (after its left and top
// edges, not after its right and bottom ones: the pixels the engine paints for a box whose edges
// fall on half pixels; and, where a corner bends, at least half a pixel inside its arc), cut to a
// window of `width` × `height` physical pixels, as horizontal runs: one per row where a corner
// bends, one block for the straight part. Overlaps are allowed; the union is what counts.
std::vector<PixelRect> shape_pixels(const std::vector<RoundedRect>& rects, double scale, std::int32_t width,
                                    std::int32_t height);

// Reads a page's outline: null (no outline: the whole window) or a list of at most `max_rects`
// objects with finite numbers x, y, width, height and radius (width, height, radius ≥ 0). The
// error text on anything else.
struct ShapeRequest {
  std::optional<std::vector<RoundedRect>> rects;
  std::string error;
};
ShapeRequest read_shape(const Json& value, std::size_t max_rects = 32);

}  // namespace zorvek
