/*
 * Notices a sign-out made elsewhere and resets this app's window: it clears the browsing data and
 * shows the wall URL. A detached polling thread and a focus listener run the same check, which
 * compares the marker in the sign-in directory with the last one taken.
 */
#include "velko_signin/signout_watch.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include <shared_signin/signed_out_marker.h>
#include <shared_signin/signin_dir.h>
#include <weburl/url.h>

#include "velko_signin/signin_log.h"
#include "velko_signin/signout_epoch.h"

namespace velko {
namespace {

constexpr auto kWatchInterval = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

std::atomic<std::chrono::nanoseconds::rep> g_interval_ns{std::chrono::nanoseconds(kWatchInterval).count()};

}  // namespace

bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& wall_url) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  // Strictly newer: a marker equal to the last one taken, such as that of this app's own sign-out,
  // causes no reset.
  if (marker > last_seen_signout_epoch()) {
    // Taken before the clearing, so that a check starting during the reset finds the marker
    // already seen.
    take_signout_marker_value(marker);
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)main_window.clear_all_browsing_data();
    if (auto wall = weburl::parse(wall_url)) return main_window.navigate(wall->href()).has_value();
  }
  // The result tells the watcher whether to go on: once the window cannot give its URL, the loop
  // ends.
  return main_window.url().has_value();
}

void signout_watcher(fw::Window main_window, std::string wall_url) {
  do {
    // The interval is loaded for each round, so a new setting applies from the next sleep and not
    // to the one under way.
    std::this_thread::sleep_for(std::chrono::nanoseconds(g_interval_ns.load()));
  } while (check_signed_out_elsewhere(main_window, wall_url));
}

std::expected<void, std::string> install_signout_watch(const fw::Window& main_window,
                                                       const std::string& wall_url) {
  // The window drops its listeners when it is destroyed, and this handle
  // with them.
  (void)main_window.on_window_event([window = main_window, wall_url](const fw::WindowEvent& event) {
    if (event.kind == fw::WindowEventKind::focused) (void)check_signed_out_elsewhere(window, wall_url);
  });
  try {
    std::thread(&signout_watcher, main_window, wall_url).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

void signin_testing::set_signout_watch_interval(std::chrono::milliseconds interval) {
  g_interval_ns.store(std::chrono::nanoseconds(interval).count());
}

}  // namespace velko
