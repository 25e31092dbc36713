#include "velko_signin/bounded_record_read.h"

#include <atomic>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace velko {
namespace {

// Set from the start of a read until its thread has its answer. A keyring
// waiting for its unlock prompt answers nobody until the user does: waiting
// for it again, or asking it again, would only block the caller once more and
// leave one more thread behind.
std::atomic<bool> g_read_outstanding{false};

}  // namespace

std::expected<std::optional<signin::SharedRecord>, std::string> read_record_within(
    const signin::VaultParams& params, std::chrono::milliseconds limit) {
  using Answer = std::expected<std::optional<signin::SharedRecord>, std::string>;
  if (g_read_outstanding.exchange(true)) {
    return std::unexpected(std::string("an earlier read of the credential store has not ended"));
  }
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  try {
    std::thread([promise, params] {
      Answer read = std::unexpected(std::string("the store read failed"));
      try {
        read = signin::read_record(params);
      } catch (...) {
      }
      // Cleared before the answer is handed over, so that a caller who has
      // it may read again at once.
      g_read_outstanding.store(false);
      promise->set_value(std::move(read));
    }).detach();
  } catch (const std::system_error& error) {
    g_read_outstanding.store(false);
    return std::unexpected(std::string(error.what()));
  }
  if (answer.wait_for(limit) != std::future_status::ready) {
    return std::unexpected(std::string("the credential store did not answer in time"));
  }
  return answer.get();
}

}  // namespace velko
