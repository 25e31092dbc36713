// The shared record in the desktop credential store (the Secret Service on
// the session bus). This is the only file that knows the item's schema.
//
// The item, as every desktop program of the product expects it: the secret
// is SharedRecord::to_json(); attributes `service`, `username`, `target` =
// "default" and `application` (this library's tag), and no other (no schema
// name); label "<user>@<service>:default (<client name> v<version>)". Items
// are looked up by `service`, `username` and `target` only, whoever wrote
// them.
//
// Every call blocks for the store's round trips (the store may first ask the
// user to unlock it); none takes device.lock, so writers hold it around
// their read-modify-write. Errors are the store's message texts, for
// diagnostics only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shared_signin/shared_record.h"

namespace signin {

struct SigninConfig;

struct VaultParams {
  std::string service;
  std::string user;
};

// {"ir.velko.desktop.signin", "shared"}.
[[nodiscard]] VaultParams vault_params();

// The tag and label of items this library writes.
inline constexpr const char* kVaultApplicationTag = "velko-shared-signin";
inline constexpr const char* kVaultClientVersion = "0.1.0";
inline constexpr const char* kVaultTarget = "default";

// The prepared coordinates of the item; contacts nothing. Fails only for an
// empty service or user.
struct VaultEntry {
  std::string service;
  std::string user;
  std::string target;
  std::string label;
};
[[nodiscard]] std::expected<VaultEntry, std::string> vault_entry(const VaultParams& params);

// A valid record; no record (nothing stored, or a stored text that is not a
// valid record, which stays stored); or a store error.
[[nodiscard]] std::expected<std::optional<SharedRecord>, std::string> read_record(const VaultParams& params);
[[nodiscard]] std::expected<std::optional<SharedRecord>, std::string> read_record(const SigninConfig& config);

// The stored secret as text, exactly; nullopt when no item matches. A secret
// that is not UTF-8 is an error.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> vault_read(const VaultParams& params);

// Stores `secret` as the item, replacing whatever item held these
// coordinates before (ours or another program's): afterwards exactly one
// item matches.
[[nodiscard]] std::expected<void, std::string> vault_store(const VaultParams& params, const std::string& secret);

// Deletes every matching item; none counts as success.
[[nodiscard]] std::expected<void, std::string> vault_delete(const VaultParams& params);

}  // namespace signin
