// Noticing a sign-out made by another program: the signed-out-at marker is
// checked every 1.5 s by a watcher thread and whenever the main window gains
// the focus; a newer value clears this program's browsing data and shows the
// sign-in wall.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include <framework/framework.h>

namespace velko {

// One check: when the marker is newer than last_seen_signout_epoch, takes
// it, logs, clears the web view's browsing data and loads `wall_url`.
// Answers whether the window is still usable (false once its web view is
// gone or the event loop has ended).
[[nodiscard]] bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& wall_url);

// The watcher thread's body: checks every 1.5 s until a check answers false.
void signout_watcher(fw::Window main_window, std::string wall_url);

// Registers the focus hook on the main window (a failure is ignored) and
// starts the detached watcher thread; the error is the reason the thread
// could not be started.
[[nodiscard]] std::expected<void, std::string> install_signout_watch(const fw::Window& main_window,
                                                                     const std::string& wall_url);

namespace signin_testing {
// For the test host only, before the watcher starts: the time between two
// watcher checks (1.5 s otherwise), so that a test can tell the focus hook
// from the watcher.
void set_signout_watch_interval(std::chrono::milliseconds interval);
}  // namespace signin_testing

}  // namespace velko
