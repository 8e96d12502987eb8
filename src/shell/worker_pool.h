#pragma once
// Worker threads for the async commands and the program's own background work.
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
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() override;  // finishes queued tasks, then joins
  void post(std::function<void()> task) override;

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zorvek
