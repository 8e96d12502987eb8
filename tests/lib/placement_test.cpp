#include "lib/placement.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

TEST(Placement, TopCentreOfThePrimaryMonitor) {
  struct Case {
    MonitorRect monitor;
    std::int64_t outer_width;
    Point expected;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 0, 2560, 1440}, 336, {1112, 54}},
           {{0, 0, 1920, 1080}, 168, {876, 54}},
           {{0, 0, 1921, 1080}, 168, {876, 54}},         // halves round toward zero
           {{0, 0, 300, 200}, 401, {-50, 54}},           // wider than the monitor: negative, applied as is
           {{2560, 360, 1920, 1080}, 168, {3436, 414}},  // a primary monitor not at the origin
       }) {
    const Point p = top_centre(c.monitor, c.outer_width);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
  }
}

}  // namespace
}  // namespace zorvek
