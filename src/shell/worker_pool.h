#pragma once
// Worker threads for the async commands and the program's own background work. Some commands
// block for a long time (a provider's streamed answer waits on the network), so the pool adds a
// thread whenever every worker is busy, up to a limit, rather than let quick commands (the
// database) queue behind slow ones.
#include "lib/dispatcher.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvek {

class WorkerPool : public TaskRunner {
 public:
  explicit WorkerPool(unsigned initial_threads, unsigned max_threads = 64);
  ~WorkerPool() override;  // finish()
  void post(std::function<void()> task) override;
  // Runs the tasks queued so far and those they post, then joins the workers; tasks posted from
  // elsewhere from now on are never run.
  void finish();
  unsigned thread_count() const;

 private:
  void spawn();  // with mutex_ held
  void work();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  unsigned idle_ = 0;
  const unsigned max_threads_;
  std::vector<std::thread> threads_;
};

}  // namespace zorvek
