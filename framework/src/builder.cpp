// The application builder: makes the toolkit application, runs the setup
// hook once when the loop is ready, and runs the loop to its end.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app_core.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "window_core.h"

namespace fw {
namespace {

// Lives on the stack of Builder::run, which blocks in the loop, so the pointer given to the signal
// handler stays valid while the loop runs.
struct RunState {
  std::shared_ptr<detail::AppCore> core;
  bool activated = false;
};

// GLib calls this from C code, which an exception must not unwind through, so whatever the hook
// throws is turned into an error here.
void on_activate(GApplication*, gpointer data) noexcept {
  auto* run = static_cast<RunState*>(data);
  if (run->activated) return;  // once, whatever asks for activation again
  run->activated = true;
  if (!run->core->setup) return;
  // This initial error is what remains when the hook throws something not derived from
  // std::exception, as the last catch block leaves it untouched.
  Result<> done = fail("the setup hook threw");
  try {
    done = run->core->setup(App(run->core));
  } catch (const std::exception& e) {
    done = fail(std::string("the setup hook threw: ") + e.what());
  } catch (...) {
  }
  if (!done) {
    std::fprintf(stderr, "Failed to setup app: %s\n", done.error().message.c_str());
    std::fflush(stderr);
    std::abort();
  }
}

}  // namespace

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::context(AppContext context) {
  context_ = std::move(context);
  return *this;
}

Result<int> Builder::run() {
  // The current application is cleared at the end of a run, so this refuses a second run only
  // while one is in progress.
  if (detail::current_app()) return fail("error while creating the toolkit application: an application already runs");
  detail::mark_main_thread();
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("error while creating the toolkit application: cannot open the display");
  }

  auto core = std::make_shared<detail::AppCore>();
  if (context_) core->context = std::move(*context_);
  // Moving out of an optional leaves it engaged, so it is reset explicitly.
  context_.reset();
  core->handler = std::move(handler_);
  core->setup = std::move(setup_);
  core->invoke_key = detail::make_invoke_key();
  if (core->context.assets) core->context.assets->setup();

  const auto& settings = core->context.settings;
  // A null id goes with the non-unique flag below; an invalid identifier is treated like a
  // disabled setting rather than as an error.
  const char* id = settings.toolkit_app_id && g_application_id_is_valid(settings.app_identifier.c_str())
                       ? settings.app_identifier.c_str()
                       : nullptr;
  // Without an identifier nothing makes the program single-instance.
  GtkApplication* toolkit = gtk_application_new(id, id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  if (!toolkit) return fail("error while creating the toolkit application");
  core->toolkit = toolkit;
  // Published before the loop starts, so that the setup hook, run on activation, already finds the
  // application through current_app.
  detail::set_current_app(core);

  RunState run{core};
  g_signal_connect(toolkit, "activate", G_CALLBACK(on_activate), &run);
  detail::mark_loop_running();
  const int status = g_application_run(G_APPLICATION(toolkit), 0, nullptr);
  detail::mark_loop_ended();

  // Tear down what is left on the main thread: windows, then the toolkit.
  for (auto& window : core->all_windows()) {
    // The loop holds a copy of the list with shared ownership, so a window that is forgotten while
    // being destroyed neither breaks the iteration nor disappears early.
    if (window->window) gtk_widget_destroy(window->window);
  }
  g_object_unref(toolkit);
  core->toolkit = nullptr;
  detail::set_current_app(nullptr);
  const int requested = core->exit_status.load();
  // A nonzero status from App::exit wins: exit(3) returns 3, while exit(0) looks like no request
  // and yields the loop's own status.
  return requested != 0 ? requested : status;
}

}  // namespace fw
