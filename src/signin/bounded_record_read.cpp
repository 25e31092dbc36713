#include "velko_signin/bounded_record_read.h"

#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace velko {

std::expected<std::optional<signin::SharedRecord>, std::string> read_record_within(
    const signin::VaultParams& params, std::chrono::milliseconds limit) {
  using Answer = std::expected<std::optional<signin::SharedRecord>, std::string>;
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  try {
    std::thread([promise, params] {
      try {
        promise->set_value(signin::read_record(params));
      } catch (...) {
        promise->set_value(std::unexpected(std::string("the store read failed")));
      }
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (answer.wait_for(limit) != std::future_status::ready) {
    return std::unexpected(std::string("the credential store did not answer in time"));
  }
  return answer.get();
}

}  // namespace velko
