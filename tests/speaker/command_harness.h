#pragma once
// Runs commands through a real Dispatcher whose async commands each get a thread, and waits for
// their answers with a time limit.
#include "lib/dispatcher.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvek::speaker::testing {

class ThreadRunner : public TaskRunner {
 public:
  ~ThreadRunner() override {
    std::lock_guard lock(mutex_);
    threads_.clear();  // joins every task this runner started
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(task));
  }

 private:
  std::mutex mutex_;
  std::vector<std::jthread> threads_;
};

// The command's answer; a failure with "no answer" when none came within the limit.
inline Reply call(Dispatcher& d, const std::string& name, Json args = Json::object(),
                  std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answer = promise->get_future();
  if (!d.dispatch(name, std::move(args), Caller{"main"}, [promise](Reply r) { promise->set_value(std::move(r)); }))
    return Reply::failure("not found");
  if (answer.wait_for(limit) != std::future_status::ready) return Reply::failure("no answer");
  return answer.get();
}

// Polls `condition` until it holds; false after `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zorvek::speaker::testing
