#include "shell/key_backlog.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using namespace std::chrono_literals;
const KeyBacklog::Clock::time_point t0{};

KeyBacklog handed(int keys) {
  KeyBacklog b;
  for (int i = 0; i < keys; ++i) b.handed_on();
  return b;
}

TEST(KeyBacklog, WaitsUntilThePageCountsEveryKeyHandedOn) {
  auto b = handed(0);
  EXPECT_FALSE(b.pending());
  b = handed(6);
  EXPECT_TRUE(b.pending());
  EXPECT_FALSE(b.caught_up(2, t0));
  EXPECT_FALSE(b.caught_up(5, t0 + 900ms));  // slow, but moving
  EXPECT_FALSE(b.caught_up(5, t0 + 1800ms));
  EXPECT_TRUE(b.caught_up(6, t0 + 1850ms));
  EXPECT_FALSE(b.pending());
  b.handed_on();
  EXPECT_TRUE(b.pending());
  EXPECT_TRUE(b.caught_up(7, t0 + 2s));
}

TEST(KeyBacklog, ACountThatStopsShortOrRunsAheadIsTakenAsThePagesOwn) {
  struct Case {
    const char* what;
    int page_count;
    bool stalled;  // the same count read again after the stall time
  } cases[] = {
      {"keys the page never counted", 3, true},
      {"a page stuck in one task", 0, true},
      {"keys the page got from elsewhere too", 9, false},
  };
  for (const auto& c : cases) {
    auto b = handed(5);
    bool caught = b.caught_up(c.page_count, t0);
    if (c.stalled) {
      EXPECT_FALSE(caught) << c.what;
      EXPECT_FALSE(b.caught_up(c.page_count, t0 + KeyBacklog::kStalled - 1ms)) << c.what;
      caught = b.caught_up(c.page_count, t0 + KeyBacklog::kStalled);
    }
    EXPECT_TRUE(caught) << c.what;
    EXPECT_FALSE(b.pending()) << c.what;
    // Counted from there on: the next key waits for the page's next count.
    b.handed_on();
    EXPECT_FALSE(b.caught_up(c.page_count, t0 + 5s)) << c.what;
    EXPECT_TRUE(b.caught_up(c.page_count + 1, t0 + 5s)) << c.what;
  }
}

TEST(KeyBacklog, ANewPageCountsFromNought) {
  auto b = handed(40);
  EXPECT_TRUE(b.caught_up(40, t0));
  b.page_replaced();
  b.handed_on();
  EXPECT_FALSE(b.caught_up(0, t0));
  EXPECT_TRUE(b.caught_up(1, t0));
}

}  // namespace
}  // namespace zorvek
