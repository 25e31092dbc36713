/*
 * Does the blocking work behind mint, adopt and forget, and turns failures into short words for
 * the caller. Mint and adopt share one path: check the text, take the device lock, redeem a
 * ticket, store the record, release the lock. Forget goes through sign_out and takes no lock here.
 * The outcome is logged only after the job's configuration is destroyed.
 */
#include "velko_signin/signin_jobs.h"

#include <optional>
#include <string_view>

#include <shared_signin/device_lock.h>
#include <shared_signin/sign_out.h>
#include <shared_signin/signin_api.h>
#include <shared_signin/unicode_text.h>

#include "velko_signin/signin_log.h"
#include "velko_signin/signin_site.h"

namespace velko {
namespace {

std::string net_word(signin::NetError error) {
  switch (error) {
    case signin::NetError::Refused: return "refused";
    case signin::NetError::Transport: return "unavailable";
    case signin::NetError::BadResponse: return "bad-reply";
  }
  // Reached only by a value outside the listed enumerators; without it such a value would run off
  // the end of the function.
  return "unavailable";
}

// Under the held lock: the ticket (minted from `access`, or given), its
// session, and the new record stored.
SigninJobResult store_session(signin::SigninConfig& config, std::optional<std::string_view> access,
                              std::string_view given_ticket) {
  std::string ticket(given_ticket);
  // Mint passes a token and an empty ticket, adopt passes no token; the absent `access` is what
  // selects the given ticket.
  if (access) {
    auto minted = signin::mint_ticket(config.client, *access);
    if (!minted) return std::unexpected(net_word(minted.error()));
    ticket = std::move(*minted);
  }
  auto session = signin::redeem_ticket(config.client, ticket);
  if (!session) return std::unexpected(net_word(session.error()));
  auto record = signin::SharedRecord::make(session->user_id, session->refresh_token);
  // The ticket is already redeemed by now, and a record that cannot be made is reported with the
  // same word as a failed store.
  if (!record) return std::unexpected(std::string("no-vault"));
  if (!signin::vault_store(config.vault, record->to_json())) return std::unexpected(std::string("no-vault"));
  return true;
}

// The mint and adopt jobs: `text` is the access token (mint) or the ticket.
SigninJobResult run_session_job(std::filesystem::path dir, const std::string& text, bool mint) {
  const std::string_view topic = mint ? "mint: " : "adopt: ";
  SigninJobResult result = [&]() -> SigninJobResult {
    signin::SigninConfig config = signin_config(std::move(dir));
    // Blank text is turned down before the lock and the network are touched. Trimming serves this
    // test only.
    if (signin::text::trim_white_space(text).empty()) {
      return std::unexpected(std::string(mint ? "bad-token" : "bad-ticket"));
    }
    auto lock = signin::acquire_device_lock(config.dir, config.lock_timeout);
    if (!lock) return std::unexpected(std::string("busy"));
    // The text goes out exactly as the page gave it, white space included.
    SigninJobResult stored = mint ? store_session(config, text, {}) : store_session(config, std::nullopt, text);
    // store_session reports its failures by value, so this line is reached after a failed network
    // call or store as well.
    signin::release_device_lock(*lock);
    return stored;
  }();
  signin_log(std::string(topic) + (result ? "shared record written" : result.error()));
  return result;
}

}  // namespace

std::string sign_out_word(signin::SignOutError error) {
  return error == signin::SignOutError::Busy ? "busy" : "no-vault";
}

SigninJobResult run_mint_job(std::filesystem::path dir, std::string access) {
  return run_session_job(std::move(dir), access, /*mint=*/true);
}

SigninJobResult run_adopt_job(std::filesystem::path dir, std::string ticket) {
  return run_session_job(std::move(dir), ticket, /*mint=*/false);
}

SigninJobResult run_forget_job(std::filesystem::path dir) {
  SigninJobResult result = [&]() -> SigninJobResult {
    signin::SigninConfig config = signin_config(std::move(dir));
    auto removed = signin::sign_out(config);
    if (!removed) return std::unexpected(sign_out_word(removed.error()));
    // true means a record was removed, false that there was none; both are successes.
    return *removed;
  }();
  if (!result) {
    signin_log("forget: " + result.error());
  } else {
    signin_log(*result ? "forget: record removed" : "forget: no record");
  }
  return result;
}

}  // namespace velko
