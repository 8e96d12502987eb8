#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace zorvek {
namespace {

TEST(WorkerPool, AQuickTaskDoesNotWaitBehindBlockedOnes) {
  WorkerPool pool(2, 16);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 6; ++i) pool.post([released] { released.wait(); });  // six long waits on the network
  std::promise<void> quick;
  auto done = quick.get_future();
  pool.post([&quick] { quick.set_value(); });
  // The quick task runs although every earlier task is still blocked.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(pool.thread_count(), 7u);
  release.set_value();
}

TEST(WorkerPool, StaysWithinItsLimitAndRunsEverything) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(1, 3);
    for (int i = 0; i < 200; ++i) pool.post([&ran] { ++ran; });
    EXPECT_LE(pool.thread_count(), 3u);
  }  // the destructor finishes what was queued
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace zorvek
