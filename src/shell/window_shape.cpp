#include "shell/window_shape.h"

#include <algorithm>
#include <cmath>

namespace zorvek {

namespace {

// The runs of one rounded rectangle, rows with the same span joined into one block. A pixel is
// the rectangle's when its centre lies after the left (top) edge and not after the right (bottom)
// one: the engine snaps an edge at a half pixel to the next pixel, so a box from 4.5 to 163.5
// paints the pixels 5 to 163, and a pixel cut in but left unpainted would show black.
void add_runs(const RoundedRect& r, double scale, std::int32_t width, std::int32_t height,
              std::vector<PixelRect>& out) {
  const double left = r.x * scale, top = r.y * scale, w = r.width * scale, h = r.height * scale;
  if (!(w > 0 && h > 0)) return;
  const double radius = std::clamp(r.radius * scale, 0.0, std::min(w, h) / 2);
  const double first = std::max(0.0, std::floor(top));
  const double last = std::min(static_cast<double>(height), std::ceil(top + h));
  std::optional<PixelRect> block;
  for (double row = first; row < last; ++row) {
    const double cy = row + 0.5;
    if (cy <= top || cy > top + h) continue;
    // Where a corner bends, only pixels at least half a pixel inside its arc: the engine paints the
    // pixels on the arc itself partly transparent, which the X server would show darkened.
    const double into = std::max({0.0, top + radius - cy, cy - (top + h - radius)});
    const double arc = std::max(0.0, radius - 0.5);
    const double inset = into > 0 ? radius - std::sqrt(std::max(0.0, arc * arc - into * into)) : 0;
    const double from = std::max(0.0, std::floor(left + inset + 0.5));
    const double to = std::min(static_cast<double>(width) - 1, std::floor(left + w - inset - 0.5));
    if (to < from) continue;
    const PixelRect run{static_cast<std::int32_t>(from), static_cast<std::int32_t>(row),
                        static_cast<std::int32_t>(to - from + 1), 1};
    if (block && block->x == run.x && block->width == run.width && block->y + block->height == run.y) {
      ++block->height;
      continue;
    }
    if (block) out.push_back(*block);
    block = run;
  }
  if (block) out.push_back(*block);
}

std::optional<double> number(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::vector<PixelRect> shape_pixels(const std::vector<RoundedRect>& rects, double scale, std::int32_t width,
                                    std::int32_t height) {
  std::vector<PixelRect> out;
  if (!(scale > 0) || width <= 0 || height <= 0) return out;
  for (const auto& r : rects) add_runs(r, scale, width, height, out);
  return out;
}

ShapeRequest read_shape(const Json& value, std::size_t max_rects) {
  if (value.is_null()) return {std::nullopt, ""};
  if (!value.is_array()) return {std::nullopt, "the outline must be a list of rectangles or null"};
  if (value.size() > max_rects)
    return {std::nullopt, "the outline has more than " + std::to_string(max_rects) + " rectangles"};
  std::vector<RoundedRect> rects;
  for (const auto& item : value) {
    if (!item.is_object()) return {std::nullopt, "each rectangle of the outline must be an object"};
    const auto x = number(item, "x"), y = number(item, "y"), w = number(item, "width"), h = number(item, "height"),
               radius = number(item, "radius");
    if (!x || !y || !w || !h || !radius || *w < 0 || *h < 0 || *radius < 0)
      return {std::nullopt, "each rectangle of the outline needs finite x, y, width, height and radius"};
    rects.push_back({*x, *y, *w, *h, *radius});
  }
  return {std::move(rects), ""};
}

}  // namespace zorvek
