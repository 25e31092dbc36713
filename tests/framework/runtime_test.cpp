// The async runtime without a window: a task that hands a job to the
// blocking pool holds no worker while the job waits, the job's result (or
// nothing, when it threw) reaches the step after it, and the process ends
// with its status, its buffered output flushed and no exit handlers run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/framework.h"

namespace {

using namespace std::chrono_literals;

// What the steps after the jobs saw, in arrival order.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<int>> results;
};

TEST(Runtime, TasksWaitingForJobsLeaveTheWorkersFree) {
  constexpr int kJobs = 24;  // more than the worker pool has threads
  std::promise<void> open;
  const std::shared_future<void> opened = open.get_future().share();
  auto seen = std::make_shared<Seen>();
  for (int i = 0; i < kJobs; ++i) {
    fw::spawn_task([opened, seen, i] {
      fw::spawn_blocking(
          [opened, i] {
            opened.wait();
            if (i == 0) throw std::runtime_error("job failed");
            return i;
          },
          [seen](std::optional<int> result) {
            std::lock_guard guard(seen->mutex);
            seen->results.push_back(result);
            seen->changed.notify_all();
          });
    });
  }
  // Every job still waits; a task started after them runs all the same.
  auto later = std::make_shared<std::promise<void>>();
  std::future<void> ran = later->get_future();
  fw::spawn_task([later] { later->set_value(); });
  const bool ran_while_jobs_wait = ran.wait_for(30s) == std::future_status::ready;
  open.set_value();
  EXPECT_TRUE(ran_while_jobs_wait);

  std::unique_lock guard(seen->mutex);
  ASSERT_TRUE(seen->changed.wait_for(guard, 60s, [&] { return seen->results.size() == kJobs; }));
  std::vector<std::optional<int>> results = seen->results;
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results.front(), std::nullopt);  // the job that threw
  for (int i = 1; i < kJobs; ++i) EXPECT_EQ(results[i], std::optional<int>(i));
}

// Standard error fully buffered, so that only a flush brings the line out;
// an exit handler would add a line of its own.
void end_with_buffered_line() {
  static char buffer[4096];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::atexit([] { std::fputs("exit handler ran", stderr); });
  std::fputs("buffered line", stderr);
  fw::spawn_blocking([] {
    std::this_thread::sleep_for(1h);
    return 0;
  }, [](std::optional<int>) {});
  fw::end_process(7);
}

TEST(RuntimeDeathTest, EndProcessFlushesAndRunsNoExitHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_with_buffered_line(), ::testing::ExitedWithCode(7), "^buffered line$");
}

}  // namespace
