/*
 * Reports the shared sign-in state, or signs out, by writing one line and returning an exit code.
 * Each mode keeps its configuration in an inner block, so that it is destroyed before the line is
 * written.
 */
#include "velko_signin/maintenance_modes.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include <shared_signin/sign_out.h>
#include <shared_signin/signin_dir.h>
#include <shared_signin/vault.h>

#include "velko_signin/signin_jobs.h"
#include "velko_signin/signin_site.h"

namespace velko {
namespace {

void write_line(int fd, std::string line) {
  line += '\n';
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
}

}  // namespace

int run_signin_state_mode() {
  bool signed_in = false;
  {
    const signin::SigninConfig config = signin_config(signin::signin_dir());
    auto record = signin::read_record(config);
    // A failed read counts as signed out, just as an absent record does; the exit code is 0 in
    // both cases.
    signed_in = record && record->has_value();
  }
  write_line(STDOUT_FILENO, signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out");
  return 0;
}

int run_signout_mode() {
  std::expected<bool, signin::SignOutError> removed;
  {
    signin::SigninConfig config = signin_config(signin::signin_dir());
    removed = signin::sign_out(config);
  }
  if (!removed) {
    write_line(STDERR_FILENO, "shared sign-in: sign-out failed (" + sign_out_word(removed.error()) + ")");
    // Only a failed sign-out gives 2; finding no record to remove is a success.
    return 2;
  }
  write_line(STDOUT_FILENO, *removed ? "shared sign-in: signed out (record removed)"
                                     : "shared sign-in: signed out (no record)");
  return 0;
}

}  // namespace velko
