/*
 * Yields the address to start from: a session URL with a fresh ticket when the shared record can
 * be used, or else the given start URL unchanged. The road runs through the switch, the marker,
 * the device lock, the record read, the token refresh, the store and the ticket mint. A failure on
 * it becomes a StartFailure, which is logged and leads back to the given URL.
 */
#include "velko_signin/signin_start.h"

#include <expected>

#include <shared_signin/device_lock.h>
#include <shared_signin/handoff.h>
#include <shared_signin/signin_api.h>
#include <shared_signin/signin_dir.h>

#include "velko_signin/bounded_record_read.h"
#include "velko_signin/signin_log.h"
#include "velko_signin/signin_site.h"
#include "velko_signin/signin_switch.h"
#include "velko_signin/signout_epoch.h"

namespace velko {
namespace {

// Refused answers delete the record: the web application has ended that
// session, so no program should try it again.
StartFailure net_failure(signin::NetError error, const signin::SigninConfig& config) {
  if (error == signin::NetError::Refused) {
    (void)signin::vault_delete(config.vault);
    return StartFailure::refused;
  }
  // Transport errors and bad replies keep the record, so a later start can try it again.
  return StartFailure::offline;
}

// The read-refresh-store-mint road, under the held lock.
std::expected<std::string, StartFailure> hand_off_under_lock(signin::SigninConfig& config,
                                                             std::string_view start_url) {
  // Once the store has answered, it is unlocked: the later calls need no
  // bound of their own.
  auto stored = read_record_within(config.vault);
  if (!stored) return std::unexpected(StartFailure::no_vault);
  // The read has two layers: the outer one fails when the vault gave no usable answer, the inner
  // one is empty when there is no record.
  if (!*stored) return std::unexpected(StartFailure::no_record);

  const std::string old_token = (*stored)->refresh_token();
  auto refreshed = signin::refresh_session(config.client, old_token);
  if (!refreshed) return std::unexpected(net_failure(refreshed.error(), config));

  auto rotated = signin::SharedRecord::make((*stored)->user_id(), refreshed->refresh_token);
  if (!rotated) return std::unexpected(StartFailure::no_vault);
  // Stored before the mint: if the mint then fails offline, the record already holds the token
  // from the refresh and not the old one.
  if (!signin::vault_store(config.vault, rotated->to_json())) return std::unexpected(StartFailure::no_vault);

  auto ticket = signin::mint_ticket(config.client, refreshed->access_token);
  // A refusal here deletes the record that was stored just above.
  if (!ticket) return std::unexpected(net_failure(ticket.error(), config));
  return signin::session_url(config.client.endpoint().origin, *ticket, signin::next_path_of(start_url));
}

std::expected<std::string, StartFailure> hand_off(std::string_view start_url) {
  signin::SigninConfig config = signin_config(signin::signin_dir());
  // Marks the present marker as seen, so the watcher does not take a sign-out from before this
  // start for a new one.
  take_signout_marker(config.dir);
  auto lock = signin::acquire_device_lock(config.dir, config.lock_timeout);
  if (!lock) return std::unexpected(StartFailure::busy);
  auto address = hand_off_under_lock(config, start_url);
  // The lock covers the network calls too, and is released for an address and for a failure alike.
  signin::release_device_lock(*lock);
  return address;
}

}  // namespace

std::string_view start_failure_word(StartFailure failure) noexcept {
  switch (failure) {
    case StartFailure::no_record: return "no-record";
    case StartFailure::refused: return "refused";
    case StartFailure::offline: return "offline";
    case StartFailure::busy: return "busy";
    case StartFailure::no_vault: return "no-vault";
  }
  return "offline";
}

std::string start_shared_signin(std::string_view start_url) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return std::string(start_url);
  }
  // The configuration, with its client, is gone before the line is written.
  auto address = hand_off(start_url);
  if (address) {
    signin_log("start: shared session \xE2\x86\x92 ticket hand-off");
    return std::move(*address);
  }
  signin_log("start: own sign-in (" + std::string(start_failure_word(address.error())) + ")");
  return std::string(start_url);
}

}  // namespace velko
