// The async runtime: a fixed worker pool for asynchronous commands and an elastic blocking pool
// for work that waits a long time (engine searches, downloads, clipboard, imports), so that such
// waits never hold up the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmaro {

class ThreadPool {
 public:
  // `min_threads` start at once; up to `max_threads` are added while every thread is busy, and
  // threads beyond the minimum leave after `idle_ms` without work.
  ThreadPool(size_t min_threads, size_t max_threads, int idle_ms = 10'000);
  ~ThreadPool();  // finishes queued work, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> task);

 private:
  void worker_loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t min_threads_, max_threads_;
  int idle_ms_;
  size_t live_ = 0, idle_ = 0;
  bool stopping_ = false;
};

// Process-wide pools, created on first use.
ThreadPool& worker_pool();
ThreadPool& blocking_pool();

}  // namespace velmaro
