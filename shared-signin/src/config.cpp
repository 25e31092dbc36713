#include "shared_signin/config.h"

#include "shared_signin/signin_dir.h"

namespace signin {

SigninConfig make_signin_config(const ApiEndpoint& endpoint) { return make_signin_config(signin_dir(), endpoint); }

SigninConfig make_signin_config(std::filesystem::path dir, const ApiEndpoint& endpoint) {
  return SigninConfig{vault_params(), std::move(dir), kLockTimeout, signin_http_client(endpoint)};
}

}  // namespace signin
