/*
 * Process-wide state through which tests steer and observe the framework: framework code calls the
 * detail functions, tests the testing ones. One mutex guards both lists and the delivery map,
 * while the byte total and the counting switch are atomics read without it. Certificates must be
 * allowed before the first web view exists, because the web context reads that list once, when it
 * is made. Getters return copies, so no caller keeps a reference into guarded state.
 */
#include "framework/test_support.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "app_core.h"
#include "test_support_registry.h"

namespace fw {
namespace {
std::mutex g_lock;
std::atomic<std::uint64_t> g_body_bytes{0};
std::atomic<bool> g_counting_deliveries{false};
std::map<std::pair<std::string, std::string>, std::size_t, std::less<>> g_deliveries;  // under g_lock
std::vector<detail::TlsAllowance>& allowances() {
  static std::vector<detail::TlsAllowance> list;
  return list;
}
std::deque<std::string>& refused() {
  static std::deque<std::string> list;
  return list;
}
constexpr std::size_t kRefusedKept = 16;
}  // namespace

namespace detail {
std::vector<TlsAllowance> tls_allowances() {
  std::lock_guard guard(g_lock);
  return allowances();
}
void note_body_bytes_read(std::size_t bytes) noexcept { g_body_bytes.fetch_add(bytes); }
void note_refused_navigation(std::string address) {
  std::lock_guard guard(g_lock);
  refused().push_back(std::move(address));
  // The 17th address pushes out the oldest, so the list stays in order of refusal.
  if (refused().size() > kRefusedKept) refused().pop_front();
}

void note_delivery(std::string_view label, std::string_view event) {
  // Tested before the lock: until a test turns counting on, a delivery costs one atomic load and
  // leaves no trace.
  if (!g_counting_deliveries.load()) return;
  std::lock_guard guard(g_lock);
  ++g_deliveries[{std::string(label), std::string(event)}];
}
}  // namespace detail

namespace testing {
void allow_tls_certificate(std::string pem_path, std::vector<std::string> hosts) {
  std::lock_guard guard(g_lock);
  allowances().push_back({std::move(pem_path), std::move(hosts)});
}

std::vector<std::string> refused_navigations() {
  std::lock_guard guard(g_lock);
  return {refused().begin(), refused().end()};
}

std::string invoke_key() {
  auto app = detail::current_app();
  return app ? app->invoke_key : std::string();
}

std::uint64_t body_bytes_read() { return g_body_bytes.load(); }

void count_deliveries() { g_counting_deliveries.store(true); }

std::size_t deliveries(std::string_view label, std::string_view event) {
  std::lock_guard guard(g_lock);
  auto at = g_deliveries.find(std::pair{std::string(label), std::string(event)});
  return at == g_deliveries.end() ? 0 : at->second;
}
}  // namespace testing
}  // namespace fw
