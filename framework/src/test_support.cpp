#include "framework/test_support.h"

#include <atomic>
#include <mutex>

#include "app_core.h"
#include "test_support_registry.h"

namespace fw {
namespace {
std::mutex g_lock;
std::atomic<std::uint64_t> g_body_bytes{0};
std::vector<detail::TlsAllowance>& allowances() {
  static std::vector<detail::TlsAllowance> list;
  return list;
}
}  // namespace

namespace detail {
std::vector<TlsAllowance> tls_allowances() {
  std::lock_guard guard(g_lock);
  return allowances();
}
void note_body_bytes_read(std::size_t bytes) noexcept { g_body_bytes.fetch_add(bytes); }
}  // namespace detail

namespace testing {
void allow_tls_certificate(std::string pem_path, std::vector<std::string> hosts) {
  std::lock_guard guard(g_lock);
  allowances().push_back({std::move(pem_path), std::move(hosts)});
}

std::string invoke_key() {
  auto app = detail::current_app();
  return app ? app->invoke_key : std::string();
}

std::uint64_t body_bytes_read() { return g_body_bytes.load(); }
}  // namespace testing
}  // namespace fw
