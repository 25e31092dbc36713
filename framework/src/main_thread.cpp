#include "main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace fw {
namespace detail {
namespace {

std::atomic<bool> g_have_main{false};
std::thread::id g_main_id;

// Sources posted but not yet run or dropped, so that the end of the loop can
// drop them (which wakes their blocking callers).
struct PostState {
  std::mutex lock;
  bool running = false;
  std::unordered_set<GSource*> pending;
};
PostState& post_state() {
  static auto* state = new PostState();  // never destroyed: posts may come late
  return *state;
}

struct Posted {
  std::function<void()> fn;
  GSource* source = nullptr;
};

gboolean run_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  try {
    if (posted->fn) posted->fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "framework: posted work failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "framework: posted work failed\n");
  }
  posted->fn = nullptr;  // release captures on the main thread
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  {
    std::lock_guard guard(post_state().lock);
    post_state().pending.erase(posted->source);
  }
  try {
    delete posted;
  } catch (...) {
  }
}

}  // namespace

void mark_main_thread() noexcept {
  g_main_id = std::this_thread::get_id();
  g_have_main.store(true, std::memory_order_release);
}

void mark_loop_running() noexcept {
  std::lock_guard guard(post_state().lock);
  post_state().running = true;
}

void mark_loop_ended() noexcept {
  std::vector<GSource*> dropped;
  {
    std::lock_guard guard(post_state().lock);
    post_state().running = false;
    for (GSource* source : post_state().pending) dropped.push_back(g_source_ref(source));
  }
  for (GSource* source : dropped) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

void require_main_thread(const char* what) noexcept {
  if (on_main_thread()) return;
  std::fprintf(stderr, "framework: %s called off the main thread\n", what);
  std::abort();
}

bool loop_running() noexcept {
  std::lock_guard guard(post_state().lock);
  return post_state().running;
}

}  // namespace detail

bool on_main_thread() noexcept {
  return detail::g_have_main.load(std::memory_order_acquire) &&
         std::this_thread::get_id() == detail::g_main_id;
}

bool post_to_main(std::function<void()> fn) {
  using namespace detail;
  std::lock_guard guard(post_state().lock);
  if (!post_state().running) return false;
  auto* posted = new Posted{std::move(fn), nullptr};
  // An idle source attached by hand: g_main_context_invoke would run the work
  // on the calling thread whenever it can acquire the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  posted->source = source;
  g_source_set_callback(source, run_posted, posted, drop_posted);
  post_state().pending.insert(source);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return true;
}

}  // namespace fw
