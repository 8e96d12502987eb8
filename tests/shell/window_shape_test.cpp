#include "shell/window_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvek {
namespace {

// Whether a physical pixel's centre lies inside the rounded rectangle (after its left and top
// edges, not after its right and bottom ones), and at least half a pixel inside the arc where a
// corner bends: the distance from the centre to the rectangle shrunk by the radius is at most the
// radius less half a pixel.
bool inside(const RoundedRect& r, double scale, int px, int py) {
  const double x = r.x * scale, y = r.y * scale, w = r.width * scale, h = r.height * scale;
  const double radius = std::min(r.radius * scale, std::min(w, h) / 2);
  const double cx = px + 0.5, cy = py + 0.5;
  if (cx <= x || cx > x + w || cy <= y || cy > y + h) return false;
  const double nx = std::clamp(cx, x + radius, x + w - radius), ny = std::clamp(cy, y + radius, y + h - radius);
  if (nx == cx || ny == cy) return true;  // beside a straight edge
  return std::hypot(cx - nx, cy - ny) <= std::max(0.0, radius - 0.5) + 1e-9;
}

std::vector<std::vector<bool>> mask(const std::vector<PixelRect>& runs, int width, int height) {
  std::vector<std::vector<bool>> m(height, std::vector<bool>(width, false));
  for (const auto& r : runs)
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << "," << y << " outside the window";
        if (x >= 0 && x < width && y >= 0 && y < height) m[y][x] = true;
      }
  return m;
}

TEST(WindowShape, CoversExactlyThePixelsInsideTheRoundedRectangles) {
  struct Case {
    const char* what;
    std::vector<RoundedRect> rects;
    double scale;
    int width, height;
  };
  const Case cases[] = {
      {"the toolbar alone", {{4, 4, 160, 48, 14}}, 1, 168, 56},
      {"toolbar and panel", {{216, 4, 168, 48, 14}, {4, 60, 592, 118, 14}}, 1, 600, 182},
      {"on a screen of scale 2", {{4, 4, 160, 48, 14}}, 2, 336, 112},
      {"a radius larger than half the height: a pill", {{0, 0, 80, 20, 40}}, 1, 80, 20},
      {"fractional edges", {{3.5, 2.25, 40.5, 30.75, 6.5}}, 1, 50, 40},
      {"reaching past the window", {{-10, -5, 60, 40, 8}}, 1, 40, 30},
      {"no radius", {{2, 3, 10, 7, 0}}, 1, 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = mask(shape_pixels(c.rects, c.scale, c.width, c.height), c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool want = std::any_of(c.rects.begin(), c.rects.end(),
                                      [&](const RoundedRect& r) { return inside(r, c.scale, x, y); });
        ASSERT_EQ(got[y][x], want) << "pixel " << x << "," << y;
      }
  }
}

TEST(WindowShape, StraightRowsAreOneBlockAndCornersBend) {
  const auto runs = shape_pixels({{4, 4, 160, 48, 14}}, 1, 168, 56);
  // At most one run per bending row (14 at the top, 14 at the bottom) and one block between.
  EXPECT_LE(runs.size(), 2u * 14 + 1);
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                          [](const PixelRect& r) { return r.x == 4 && r.width == 160 && r.height >= 48 - 2 * 14; }));
  const auto top = std::find_if(runs.begin(), runs.end(), [](const PixelRect& r) { return r.y == 4; });
  ASSERT_NE(top, runs.end());
  EXPECT_GT(top->x, 4 + 5);
  EXPECT_EQ(shape_pixels({{2, 3, 10, 7, 0}}, 1, 20, 20), (std::vector<PixelRect>{{2, 3, 10, 7}}));
}

// The engine paints a box whose edges fall on half pixels from the pixel after its left (top) edge
// to the one before its right (bottom) edge: the toolbar centred at 4.5 paints the columns 5 to
// 163. A pixel of the shape that it leaves unpainted shows black where nothing blends the window.
TEST(WindowShape, EdgesOnHalfPixelsTakeThePixelsTheEnginePaints) {
  const auto toolbar = shape_pixels({{4.5, 4, 159, 48, 14}}, 1, 168, 56);
  EXPECT_TRUE(std::any_of(toolbar.begin(), toolbar.end(),
                          [](const PixelRect& r) { return r.x == 5 && r.width == 159 && r.height >= 48 - 2 * 14; }));
  for (const auto& run : toolbar) EXPECT_GE(run.x, 5) << "a run from " << run.x << "," << run.y;
  EXPECT_EQ(shape_pixels({{2.5, 3.5, 10, 7, 0}}, 1, 20, 20), (std::vector<PixelRect>{{3, 4, 10, 7}}));
}

TEST(WindowShape, NothingForEmptyRectanglesOrAnEmptyWindow) {
  EXPECT_TRUE(shape_pixels({{0, 0, 0, 10, 0}, {0, 0, 10, 0, 3}}, 1, 100, 100).empty());
  EXPECT_TRUE(shape_pixels({{0, 0, 10, 10, 0}}, 1, 0, 100).empty());
  EXPECT_TRUE(shape_pixels({{200, 200, 10, 10, 0}}, 1, 100, 100).empty());
}

TEST(WindowShape, ReadsAPagesOutline) {
  const auto whole = read_shape(Json(nullptr));
  EXPECT_EQ(whole.error, "");
  EXPECT_FALSE(whole.rects);

  const auto two = read_shape(Json::parse(R"([{"x": 1, "y": 2, "width": 3, "height": 4, "radius": 0.5},
                                              {"x": -1, "y": 0, "width": 0, "height": 0, "radius": 0}])"));
  ASSERT_EQ(two.error, "");
  ASSERT_TRUE(two.rects);
  ASSERT_EQ(two.rects->size(), 2u);
  EXPECT_EQ((*two.rects)[0].radius, 0.5);

  Json many = Json::array();
  for (int i = 0; i < 33; ++i) many.push_back({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"radius", 0}});
  const char* refused[] = {
      R"({"x": 1})",
      R"("rects")",
      R"([1])",
      R"([{"x": 1, "y": 2, "width": 3, "height": 4}])",
      R"([{"x": "1", "y": 2, "width": 3, "height": 4, "radius": 0}])",
      R"([{"x": 1, "y": 2, "width": -3, "height": 4, "radius": 0}])",
      R"([{"x": 1, "y": 2, "width": 3, "height": 4, "radius": -1}])",
      R"([{"x": null, "y": 2, "width": 3, "height": 4, "radius": 0}])",
  };
  for (const char* text : refused) {
    const auto read = read_shape(Json::parse(text));
    EXPECT_NE(read.error, "") << text;
    EXPECT_FALSE(read.rects) << text;
  }
  EXPECT_NE(read_shape(many).error, "");
}

}  // namespace
}  // namespace zorvek
