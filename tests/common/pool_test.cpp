#include "common/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace velmaro;
using namespace std::chrono_literals;

TEST(ThreadPool, BlockingPoolGrowsSoLongWaitsNeverStallOtherWork) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> waiting{0};
  std::promise<void> quick;
  // Made after what its tasks use, so it is gone (its last tasks run) before any of that goes.
  ThreadPool pool(0, 16, 200);
  for (int i = 0; i < 8; ++i)
    pool.post([&, gate] {
      ++waiting;
      gate.wait();
    });
  pool.post([&] { quick.set_value(); });
  EXPECT_EQ(quick.get_future().wait_for(5s), std::future_status::ready);
  release.set_value();
}

TEST(ThreadPool, FixedPoolRunsEveryTaskAndFinishesQueuedWorkOnDestruction) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(2, 2);
    for (int i = 0; i < 100; ++i) pool.post([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}
