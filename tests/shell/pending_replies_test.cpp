// The pages' pending replies: however the callbacks are copied across worker threads and
// whichever thread drops the last copy, every reply is answered once and released on the main
// thread. Also built with ThreadSanitizer (run_tsan_replies.sh).
#include "shell/pending_replies.h"

#include "shell/main_thread.h"
#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

// The main loop of the tests: like the shell's, it runs at once what the main thread hands it
// and queues what other threads do.
class MainLoop {
 public:
  void run_on_main(std::function<void()> fn) {
    if (on_main_thread()) return fn();
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    changed_.notify_all();
  }
  // Runs what is queued until `done` holds (or the limit passes); whether it held.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (queue_.empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        changed_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;  // what it held goes here, on the main thread
      lock.lock();
    }
    return true;
  }
  // Runs what is queued now and what that queues in turn.
  void drain() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
};

// What happened to one waiting reply; written on whichever thread did it, read by the test.
struct Seen {
  std::atomic<int> answers{0};
  std::atomic<int> answered_off_main{0};
  std::atomic<int> releases{0};
  std::atomic<int> released_off_main{0};
  std::atomic<int> value{-1};
};

class Recorded : public PendingReplies::Waiting {
 public:
  explicit Recorded(Seen& seen) : seen_(seen) {}
  ~Recorded() override {
    if (!on_main_thread()) ++seen_.released_off_main;
    ++seen_.releases;
  }
  void answer(Reply r) override {
    if (!on_main_thread()) ++seen_.answered_off_main;
    seen_.value = r.ok() ? r.value().get<int>() : -2;
    ++seen_.answers;
  }

 private:
  Seen& seen_;
};

enum class Fate { answered, answered_twice, never_answered };

TEST(PendingReplies, AnsweredAndReleasedOnTheMainThreadWhicheverThreadDropsTheLastCopy) {
  constexpr int kCalls = 3000;
  MainLoop loop;
  std::vector<Seen> seen(kCalls);
  {
    PendingReplies replies([&loop](std::function<void()> fn) { loop.run_on_main(std::move(fn)); });
    WorkerPool workers(8, 16);
    for (int i = 0; i < kCalls; ++i) {
      const Fate fate = static_cast<Fate>(i % 3);
      Respond respond = replies.add(std::make_unique<Recorded>(seen[i]));
      // A copy goes to a second task as well, the way a router's and a dispatcher's closures
      // each keep one; the worker that calls it keeps its copy until the main thread has
      // answered, so the last copy is dropped on a worker after the answer, as it was when a
      // reply's last reference ended on a worker.
      workers.post([respond, &seen, i, fate] {
        if (fate == Fate::never_answered) return;
        respond(Reply::success(i));
        if (fate == Fate::answered_twice) respond(Reply::success(-1));
        while (seen[i].answers.load() == 0) std::this_thread::yield();
      });
      workers.post([respond = std::move(respond)] {});
    }
    EXPECT_TRUE(loop.run_until([&] {
      for (const auto& s : seen)
        if (s.releases.load() == 0) return false;
      return true;
    }));
    EXPECT_EQ(replies.size(), 0u);
  }
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    const bool answered = static_cast<Fate>(i % 3) != Fate::never_answered;
    EXPECT_EQ(seen[i].answers.load(), answered ? 1 : 0);
    if (answered) {
      EXPECT_EQ(seen[i].value.load(), i);
    }
    EXPECT_EQ(seen[i].releases.load(), 1);
    EXPECT_EQ(seen[i].answered_off_main.load(), 0);
    EXPECT_EQ(seen[i].released_off_main.load(), 0);
  }
}

TEST(PendingReplies, AnAnswerThatComesAfterTheTableIsGoneIsDropped) {
  MainLoop loop;
  Seen seen;
  Respond respond;
  {
    PendingReplies replies([&loop](std::function<void()> fn) { loop.run_on_main(std::move(fn)); });
    respond = replies.add(std::make_unique<Recorded>(seen));
  }
  // The table took its reply with it, unanswered, on the main thread.
  EXPECT_EQ(seen.releases.load(), 1);
  EXPECT_EQ(seen.released_off_main.load(), 0);
  std::thread late([&] {
    respond(Reply::success(1));
    respond = nullptr;
  });
  late.join();
  loop.drain();
  EXPECT_EQ(seen.answers.load(), 0);
  EXPECT_EQ(seen.releases.load(), 1);
}

}  // namespace
}  // namespace zorvek
