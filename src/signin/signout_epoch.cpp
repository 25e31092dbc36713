/*
 * Keeps the last sign-out marker this process has taken in one atomic, so that the watch can tell
 * a newer marker from a handled one.
 */
#include "velko_signin/signout_epoch.h"

#include <atomic>

#include <shared_signin/signed_out_marker.h>

namespace velko {
namespace {

std::atomic<std::int64_t> g_last_seen{0};

}  // namespace

std::int64_t last_seen_signout_epoch() noexcept { return g_last_seen.load(); }

void take_signout_marker_value(std::int64_t value) noexcept { (void)g_last_seen.exchange(value); }

void take_signout_marker(const std::filesystem::path& dir) noexcept {
  take_signout_marker_value(signin::read_signed_out_at(dir));
}

}  // namespace velko
