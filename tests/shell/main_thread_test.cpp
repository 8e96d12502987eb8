// The main-thread check: off the main thread, with the end-to-end tests' switch set, the program
// ends at once and says what broke the rule.
#include "shell/main_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace zorvek {
namespace {

TEST(MainThread, AnObjectGivenUpOffTheMainThreadEndsTheCheckedProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_TRUE(on_main_thread());
  expect_main_thread("a reply released");  // where it belongs: nothing happens
  EXPECT_DEATH(
      {
        setenv("ZORVEK_THREAD_CHECK", "abort", 1);
        std::thread([] { expect_main_thread("a reply released"); }).join();
      },
      "main-thread rule broken: a reply released off the main thread");
}

}  // namespace
}  // namespace zorvek
