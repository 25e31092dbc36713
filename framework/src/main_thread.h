// The main thread and its event loop: which thread is the main one, whether
// the loop runs, posting work to it, and blocking round trips to it.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "framework/framework.h"

namespace fw::detail {

inline constexpr const char* kLoopNotRunning = "event loop is not running";

// Called by the builder on the thread that will run the loop.
void mark_main_thread() noexcept;
// The loop accepts posted work from now on.
void mark_loop_running() noexcept;
// The loop has ended: later posts fail, and work that was posted but never ran
// is dropped (its blocking callers get an error). Main thread only.
void mark_loop_ended() noexcept;
[[nodiscard]] bool loop_running() noexcept;

// Stops the process when GTK or WebKit work is about to run off the main
// thread: that is a fault of the caller, never a state to recover from.
void require_main_thread(const char* what) noexcept;

// Runs fn on the main thread and returns its result: inline on the main
// thread, otherwise posted and waited for. Fails once the loop has ended.
template <class T>
Result<T> call_on_main(std::function<Result<T>()> fn) {
  if (!loop_running()) return fail(kLoopNotRunning);
  if (on_main_thread()) return fn();
  struct Waiter {
    std::promise<Result<T>> promise;
    bool settled = false;
    void settle(Result<T> value) {
      if (settled) return;
      settled = true;
      promise.set_value(std::move(value));
    }
    // Dropped unrun (the loop ended first): the caller must not hang.
    ~Waiter() { settle(fail(kLoopNotRunning)); }
  };
  auto waiter = std::make_shared<Waiter>();
  auto answer = waiter->promise.get_future();
  if (!post_to_main([waiter, fn = std::move(fn)]() mutable { waiter->settle(fn()); })) {
    return fail(kLoopNotRunning);
  }
  waiter.reset();
  return answer.get();
}

// Runs fn on the main thread without waiting: inline there, else posted.
inline Result<> run_on_main(std::function<void()> fn) {
  if (!loop_running()) return fail(kLoopNotRunning);
  if (on_main_thread()) {
    fn();
    return {};
  }
  if (!post_to_main(std::move(fn))) return fail(kLoopNotRunning);
  return {};
}

}  // namespace fw::detail
