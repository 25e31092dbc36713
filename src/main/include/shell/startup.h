// Program start-up, from the raw process to the framework's event loop.
#pragma once

#include <string>
#include <vector>

#include <framework/framework.h>

namespace velko {

// Reopens any of standard input, output and error that is closed on
// /dev/null (aborts when /dev/null cannot be opened) and ignores SIGPIPE.
void prepare_process() noexcept;

// Sets WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE to
// "1" where absent; present ones keep their value, empty included. Only while
// the process has a single thread.
void set_webkit_switches();

// Builds the application context on a thread with an 8 MiB stack and joins
// it at once. Fatal when the thread cannot be created.
[[nodiscard]] fw::AppContext build_context_on_large_stack();

// The whole start-up; never returns: the process ends with the event loop's
// status (through fw::end_process, without exit handlers, since jobs of the
// blocking pool may still run), exits with a maintenance mode's status, or
// aborts on a fatal error.
// `after_setup` runs on the main thread right after a successful setup hook;
// the program passes none (a test host uses it to look inside).
[[noreturn]] void shell_main(int argc, char** argv, fw::SetupHook after_setup = {});

}  // namespace velko
