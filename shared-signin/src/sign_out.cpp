#include "shared_signin/sign_out.h"

#include "shared_signin/device_lock.h"
#include "shared_signin/signed_out_marker.h"
#include "shared_signin/signin_api.h"

namespace signin {

std::expected<bool, SignOutError> sign_out(SigninConfig& config) {
  auto lock = acquire_device_lock(config.dir, config.lock_timeout);
  if (!lock) return std::unexpected(SignOutError::Busy);

  // Every path below releases the lock before returning.
  const auto finish = [&lock](std::expected<bool, SignOutError> result) {
    release_device_lock(*lock);
    return result;
  };

  const auto record = read_record(config);
  if (!record) return finish(std::unexpected(SignOutError::NoVault));
  const bool had_record = record->has_value();
  // The session ends at the web application before the local record goes;
  // its outcome changes nothing below.
  if (had_record) logout_everywhere(config.client, (*record)->refresh_token());
  if (!vault_delete(config.vault)) return finish(std::unexpected(SignOutError::NoVault));
  // Only once the record is gone may the watchers see the new marker.
  write_signed_out_at(config.dir);
  return finish(had_record);
}

}  // namespace signin
