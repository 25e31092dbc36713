// The async runtime: a worker pool for tasks and a blocking pool for blocking
// jobs, both made on first use and kept until the process ends (joining them
// at exit could wait on a task that blocks forever). Since they still run
// then, the process ends through end_process, never through exit().
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "framework/framework.h"

namespace fw {
namespace {

asio::thread_pool& workers() {
  static auto* pool = new asio::thread_pool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  return *pool;
}

asio::thread_pool& blocking_pool() {
  // Blocking jobs wait on locks and the network: many may sleep at once.
  static auto* pool = new asio::thread_pool(32);
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> fn) {
  asio::post(workers(), [fn = std::move(fn)]() noexcept {
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "framework: task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "framework: task failed\n");
    }
  });
}

namespace detail {

void spawn_blocking_void(std::function<void()> job, std::function<void()> after) {
  asio::post(blocking_pool(), [job = std::move(job), after = std::move(after)]() mutable noexcept {
    try {
      job();
    } catch (...) {
    }
    try {
      spawn_task(std::move(after));
    } catch (...) {
      std::fprintf(stderr, "framework: the task after a blocking job could not start\n");
    }
  });
}

}  // namespace detail

void end_process(int status) noexcept {
  std::fflush(nullptr);  // every stdio stream; nothing of ours writes through iostreams
  ::_exit(status);
}

}  // namespace fw
