/*
 * Supplies the endpoint and vault parameters and builds the configuration from them; a site set by
 * a test replaces both.
 */
#include "velko_signin/signin_site.h"

#include <optional>

#include "velko/panel.h"

namespace velko {
namespace {

std::optional<SigninSite>& test_site() {
  static std::optional<SigninSite> site;
  return site;
}

}  // namespace

SigninSite signin_site() {
  if (test_site()) return *test_site();
  return SigninSite{signin::ApiEndpoint{app_origin(), std::nullopt}, signin::vault_params()};
}

signin::SigninConfig signin_config(std::filesystem::path dir) {
  SigninSite site = signin_site();
  signin::SigninConfig config = signin::make_signin_config(std::move(dir), site.endpoint);
  // make_signin_config gets only the directory and the endpoint, so the vault is put in
  // afterwards; without this a test's vault would be ignored.
  config.vault = std::move(site.vault);
  return config;
}

void signin_testing::use_signin_site(SigninSite site) { test_site() = std::move(site); }

}  // namespace velko
