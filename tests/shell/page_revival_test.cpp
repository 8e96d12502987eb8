#include "shell/page_revival.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek {
namespace {

using ms = std::chrono::milliseconds;
const PageRevival::Clock::time_point t0{};

struct Case {
  const char* name;
  std::vector<int> ends_at_ms;  // when the page's process ended, one after another
  std::vector<int> waits_ms;    // how long the page waits each time before it loads again
};

TEST(PageRevival, WaitsLongerOnlyWhileThePageKeepsEndingSoonAfterItLoads) {
  const std::vector<Case> cases = {
      {"a first end loads the page again at once", {5000}, {0}},
      {"ends a while apart each load at once", {0, 60000, 200000}, {0, 0, 0}},
      {"ends soon after each load wait twice as long each time",
       {0, 100, 1200, 3300, 7400},
       {0, 1000, 2000, 4000, 8000}},
      {"the wait stops growing at a minute",
       {0, 10, 1020, 3030, 7040, 15050, 31060, 63070, 123080},
       {0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}},
      // Counted from when the page loads again, not from the end before: one that lived a
      // minute after a long wait starts afresh.
      {"a page that lived a minute after loading again starts afresh",
       {0, 10, 1020, 63100, 63600, 124600},
       {0, 1000, 2000, 0, 1000, 0}},
      {"a minute counted from the end, not the load, is not enough", {0, 10, 60500}, {0, 1000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRevival revival;
    std::vector<int> waits;
    for (int at : c.ends_at_ms)
      waits.push_back(int(std::chrono::duration_cast<ms>(revival.ended(t0 + ms(at))).count()));
    EXPECT_EQ(waits, c.waits_ms);
  }
}

}  // namespace
}  // namespace zorvek
