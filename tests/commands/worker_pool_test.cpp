/*
 * Checks that WorkerPool runs what is posted on its own threads, side by side, and finishes all of
 * it before its destructor returns.
 */
#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

TEST(WorkerPool, DestructionRunsEveryQueuedTaskOnWorkerThreads) {
  constexpr int kTasks = 200;
  std::atomic<int> ran{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  {
    corvelle::commands::WorkerPool pool(3);
    for (int i = 0; i < kTasks; ++i) {
      pool.post([&] {
        ++ran;
        // The tasks run at the same time, and unlike the atomic counter the set needs a lock.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      });
    }
  }
  EXPECT_EQ(ran.load(), kTasks);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  // A quick worker may take several tasks, so fewer than three ids are fine.
  EXPECT_LE(threads.size(), 3u);
}

TEST(WorkerPool, TasksOverlapSoOneLongTaskDoesNotHoldTheOthers) {
  // The first task waits for the second; with a single thread this would never end.
  std::promise<void> second_ran;
  auto second_future = second_ran.get_future();
  std::atomic<bool> first_done{false};
  {
    // The pool ends with this block, so first_done is final when it is checked.
    corvelle::commands::WorkerPool pool(2);
    pool.post([&] {
      second_future.wait();
      first_done = true;
    });
    pool.post([&] { second_ran.set_value(); });
  }
  EXPECT_TRUE(first_done);
}

}  // namespace
