/*
 * Runs posted tasks on threads that it adds on demand. One mutex guards the queue, the idle count,
 * the stopping flag and the thread list. post starts another worker, up to the limit, when fewer
 * workers wait than tasks are queued. Workers exit only once stopping is set and the queue is
 * empty, so finish drains the queue before it joins them.
 */
#include "shell/worker_pool.h"

namespace zorvek {

WorkerPool::WorkerPool(unsigned initial_threads, unsigned max_threads) : max_threads_(max_threads) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < initial_threads && i < max_threads_; ++i) spawn();
}

WorkerPool::~WorkerPool() { finish(); }

void WorkerPool::finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The threads are joined after the lock is released, because each worker needs the mutex to
    // leave its loop.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

void WorkerPool::spawn() {
  threads_.emplace_back([this] { work(); });
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // For example, with 2 idle workers and 3 queued tasks, a third worker is spawned.
    queue_.push_back(std::move(task));
    // Every worker is busy with earlier tasks: one more, so this one does not wait for them.
    if (!stopping_ && idle_ < queue_.size() && threads_.size() < max_threads_) spawn();
  }
  wake_.notify_one();
}

unsigned WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released while the task runs, so other workers and post go on, and a task may
    // post more tasks.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace zorvek
