// The blocking work of the sign-in commands, one job per command call, run
// on one thread of the blocking pool from start to end. Each job builds and
// drops its own configuration and writes exactly one log line.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <shared_signin/sign_out.h>

namespace velko {

// A bool, or one of the sign-in error words ("busy", "refused", ...).
using SigninJobResult = std::expected<bool, std::string>;

// "busy" or "no-vault".
[[nodiscard]] std::string sign_out_word(signin::SignOutError error);

// Makes the shared record from the page's access token: a ticket, redeemed
// for a session whose user id and refresh token are stored. True or a word.
[[nodiscard]] SigninJobResult run_mint_job(std::filesystem::path dir, std::string access);
// The same from a ticket the web application obtained elsewhere.
[[nodiscard]] SigninJobResult run_adopt_job(std::filesystem::path dir, std::string ticket);
// Signs every program out: whether a record existed, or a word.
[[nodiscard]] SigninJobResult run_forget_job(std::filesystem::path dir);

}  // namespace velko
