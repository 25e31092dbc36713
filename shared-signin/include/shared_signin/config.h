// What every shared sign-in operation is given. Each operation builds its
// own configuration, uses it on one thread and drops it when it ends; nothing
// of it is shared between threads or kept between operations.
#pragma once

#include <chrono>
#include <filesystem>

#include "shared_signin/http_client.h"
#include "shared_signin/vault.h"

namespace signin {

// How long acquire_device_lock waits for device.lock.
inline constexpr std::chrono::seconds kLockTimeout{3};

struct SigninConfig {
  VaultParams vault;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_timeout;
  HttpClient client;
};

// vault_params(), signin_dir(), kLockTimeout and a new signin_http_client for
// `endpoint`.
[[nodiscard]] SigninConfig make_signin_config(const ApiEndpoint& endpoint);
// The same with a sign-in directory that the caller already computed.
[[nodiscard]] SigninConfig make_signin_config(std::filesystem::path dir, const ApiEndpoint& endpoint);

}  // namespace signin
