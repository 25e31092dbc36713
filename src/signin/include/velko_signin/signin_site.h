// Where this program's shared sign-in operations go: the web application's
// sign-in API and the coordinates of the shared record.
#pragma once

#include <filesystem>

#include <shared_signin/config.h>
#include <shared_signin/http_client.h>
#include <shared_signin/vault.h>

namespace velko {

struct SigninSite {
  signin::ApiEndpoint endpoint;
  signin::VaultParams vault;
};

// The compiled-in web application's origin and the shared coordinates,
// unless a test replaced them.
[[nodiscard]] SigninSite signin_site();

// A new configuration for one operation: `dir`, the site's record
// coordinates, a new sign-in HTTP client and the 3 s lock timeout.
[[nodiscard]] signin::SigninConfig signin_config(std::filesystem::path dir);

namespace signin_testing {
// For tests and the test host only, before any sign-in operation runs: the
// site every later operation uses.
void use_signin_site(SigninSite site);
}  // namespace signin_testing

}  // namespace velko
