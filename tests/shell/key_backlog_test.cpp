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
  EXPECT_FALSE(b.caught_up(2, t0, t0));
  EXPECT_FALSE(b.caught_up(5, t0 + 900ms, t0 + 900ms));  // slow, but moving
  EXPECT_FALSE(b.caught_up(5, t0 + 1800ms, t0 + 1800ms));
  EXPECT_TRUE(b.caught_up(6, t0 + 1850ms, t0 + 1850ms));
  EXPECT_FALSE(b.pending());
  b.handed_on();
  EXPECT_TRUE(b.pending());
  EXPECT_TRUE(b.caught_up(7, t0 + 2s, t0 + 2s));
}

TEST(KeyBacklog, ACountThatStopsShortOrRunsAheadIsTakenAsThePagesOwn) {
  struct Case {
    const char* what;
    int page_count;
    bool stalled;  // the same count, answered at once, read again after the stall time
  } cases[] = {
      {"keys the page never counted", 3, true},
      {"a page that counts no key at all", 0, true},
      {"keys the page got from elsewhere too", 9, false},
  };
  for (const auto& c : cases) {
    auto b = handed(5);
    bool caught = b.caught_up(c.page_count, t0, t0);
    if (c.stalled) {
      EXPECT_FALSE(caught) << c.what;
      EXPECT_FALSE(b.caught_up(c.page_count, t0 + KeyBacklog::kStalled - 1ms, t0 + KeyBacklog::kStalled - 1ms))
          << c.what;
      caught = b.caught_up(c.page_count, t0 + KeyBacklog::kStalled, t0 + KeyBacklog::kStalled);
    }
    EXPECT_TRUE(caught) << c.what;
    EXPECT_FALSE(b.pending()) << c.what;
    // Counted from there on: the next key waits for the page's next count.
    b.handed_on();
    EXPECT_FALSE(b.caught_up(c.page_count, t0 + 5s, t0 + 5s)) << c.what;
    EXPECT_TRUE(b.caught_up(c.page_count + 1, t0 + 5s, t0 + 5s)) << c.what;
  }
}

TEST(KeyBacklog, ABusyPageIsWaitedForUpToTheHoldLimit) {
  // On a loaded machine a page's long task (a paint, a render) delays both its keys and its
  // answers: a count that has not moved behind a slow answer is no stall.
  auto b = handed(8);
  const auto slow = KeyBacklog::kBusyAnswer;
  EXPECT_FALSE(b.caught_up(3, t0, t0));
  EXPECT_FALSE(b.caught_up(3, t0 + 10ms, t0 + 10ms + 1200ms));
  EXPECT_FALSE(b.caught_up(3, t0 + 1300ms, t0 + 1300ms + slow));
  // Prompt answers again: the stall time runs from the last slow one.
  const auto last_slow = t0 + 1300ms + slow;
  EXPECT_FALSE(b.caught_up(3, last_slow + KeyBacklog::kStalled - 10ms, last_slow + KeyBacklog::kStalled - 10ms));
  EXPECT_TRUE(b.caught_up(3, last_slow + KeyBacklog::kStalled, last_slow + KeyBacklog::kStalled));
  EXPECT_FALSE(b.pending());

  // A page that takes its keys slowly, but takes them, is waited for however long that lasts.
  b = handed(100);
  for (int count = 0; count < 100; ++count) {
    const auto at = t0 + count * 200ms;
    EXPECT_FALSE(b.caught_up(count, at, at + slow));
  }
  EXPECT_TRUE(b.caught_up(100, t0 + 20s, t0 + 20s));

  // A page that answers every time, but slowly, and never counts the keys: the limit ends it.
  b = handed(4);
  auto asked = t0 + 10s;
  const auto first_answer = asked + slow;
  while (asked + slow - first_answer < KeyBacklog::kHoldLimit) {
    EXPECT_FALSE(b.caught_up(0, asked, asked + slow));
    asked += slow + 10ms;
  }
  EXPECT_TRUE(b.caught_up(0, asked, asked + slow));
  EXPECT_FALSE(b.pending());
}

TEST(KeyBacklog, ANewPageCountsFromNought) {
  auto b = handed(40);
  EXPECT_TRUE(b.caught_up(40, t0, t0));
  b.page_replaced();
  b.handed_on();
  EXPECT_FALSE(b.caught_up(0, t0, t0));
  EXPECT_TRUE(b.caught_up(1, t0, t0));
}

}  // namespace
}  // namespace zorvek
