/*
 * Runs posted tasks on threads that grow with demand and shrink when idle. The queue, the thread
 * list and the counters are shared under mu_, which is released only while a worker waits or runs
 * a task. Destruction sets stopping_, wakes everyone and joins; workers leave only once the queue
 * is empty.
 */
#include "common/pool.h"

#include <algorithm>
#include <chrono>

namespace velmaro {

ThreadPool::ThreadPool(size_t min_threads, size_t max_threads, int idle_ms)
    : min_threads_(min_threads),
      max_threads_(std::max(min_threads, max_threads)),
      idle_ms_(idle_ms) {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < min_threads_; ++i) {
    ++live_;
    threads_.emplace_back([this] { worker_loop(); });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void ThreadPool::post(std::function<void()> task) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(task));
  // Woken workers still count as idle until they get the lock, so the queue length is compared,
  // not zero: one idle thread and two queued tasks start another thread.
  if (idle_ < queue_.size() && live_ < max_threads_) {
    ++live_;
    threads_.emplace_back([this] { worker_loop(); });
  }
  cv_.notify_one();
}

void ThreadPool::worker_loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    bool got = cv_.wait_for(lock, std::chrono::milliseconds(idle_ms_),
                            [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) {
      if (stopping_ || (!got && live_ > min_threads_)) {
        --live_;
        // During shutdown the destructor walks threads_ without the lock, so a leaving worker must
        // not erase its entry.
        if (!stopping_) {
          // Detach ourselves: the pool may outlive this thread by a long time.
          auto self = std::find_if(threads_.begin(), threads_.end(), [](std::thread& t) {
            return t.get_id() == std::this_thread::get_id();
          });
          if (self != threads_.end()) {
            self->detach();
            threads_.erase(self);
          }
        }
        return;
      }
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked so that other workers can proceed and the task itself can post.
    lock.unlock();
    task();
    lock.lock();
  }
}

// The process-wide pools are never destroyed: a task still waiting on a child process at exit
// must not hold the exit up.
ThreadPool& worker_pool() {
  static ThreadPool* pool = new ThreadPool(std::max(2u, std::thread::hardware_concurrency()),
                                           std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

ThreadPool& blocking_pool() {
  static ThreadPool* pool = new ThreadPool(0, 512);
  return *pool;
}

}  // namespace velmaro
